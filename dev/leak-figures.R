# Prints open file descriptors and RSS before and after 200 failures of each
# kind (the figures behind the leak tests): Rscript dev/leak-figures.R
suppressPackageStartupMessages(library(wrenfold))
rss <- function() as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS", readLines("/proc/self/status"), value = TRUE))) / 1024
fds <- function() length(list.files("/proc/self/fd"))
d <- tempfile(); dir.create(d)
rows <- file.path(d, "rows.toon"); write_toon_df(data.frame(i = 1:20000, s = sprintf("s%05d", 1:20000)), rows)
invalid <- file.path(d, "invalid.toon"); writeLines(c("a: 1", "b:", "  hello world"), invalid)
dup <- file.path(d, "dup.toon"); writeLines(c("a: 1", "a: 2"), dup)
short <- file.path(d, "short.toon"); writeLines(c("[5]{a}:", "  1", "  2"), short)
run <- function(label, f) { for (i in 1:20) f(); invisible(gc()); f0 <- fds(); r0 <- rss(); for (i in 1:200) f(); invisible(gc()); cat(sprintf("%-32s fds %d -> %d, RSS %.1f -> %.1f MB\n", label, f0, fds(), r0, rss())) }
q <- function(e) try(suppressWarnings(e), silent = TRUE)
run("parse error", function() q(read_toon(invalid)))
run("duplicate key error", function() q(read_toon(dup, allow_duplicate_keys = FALSE)))
run("tabular count error", function() q(read_toon_df(short, n_mismatch = "error")))
sink(file(tempfile(), "w"), type = "message")
run("callback error in a stream", function() q(toon_stream_rows(rows, function(df) stop("no"), batch_size = 5000L)))
sink(type = "message")
options(warn = 2)
q2 <- function(e) try(e, silent = TRUE)
run("warning as error (parser)", function() q2(read_toon(dup)))
run("warning as error (tabular)", function() q2(read_toon_df(short)))
run("warning as error (stream)", function() q2(toon_stream_rows(short, function(df) NULL)))
