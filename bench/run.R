# Times wrenfold against the peers on the data of generate.R, in one process
# and on the same warm files, and prints medians, min-max and the ratio of
# each wrenfold median to each peer's (lower is faster).
#
#   Rscript bench/run.R [data_dir] [runs]
#
# Memory is measured in child processes (peak RSS growth from /proc).

args <- commandArgs(trailingOnly = TRUE)
data_dir <- if (length(args) >= 1) args[[1]] else file.path("bench", "data")
runs <- if (length(args) >= 2) as.integer(args[[2]]) else 5L

suppressPackageStartupMessages({
  library(wrenfold)
  library(data.table)
})
setDTthreads(1L)
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
f <- function(name) file.path(data_dir, name)
stopifnot(file.exists(f("table.toon")), file.exists(f("nested.toon")))

# One warm-up run, then `runs` timed ones; garbage is collected before each.
time_runs <- function(fun) {
  fun()
  vapply(seq_len(runs), function(i) {
    gc(FALSE)
    t0 <- proc.time()[["elapsed"]]
    fun()
    proc.time()[["elapsed"]] - t0
  }, 0)
}

results <- list()
measure <- function(group, label, fun, ours = FALSE) {
  t <- time_runs(fun)
  results[[length(results) + 1L]] <<- data.frame(
    group = group, label = label, ours = ours, median = median(t), min = min(t), max = max(t))
  cat(sprintf("  %-52s median %7.3f s  (%.3f-%.3f)\n", label, median(t), min(t), max(t)))
}

cat("table read (", f("table.toon"), ")\n", sep = "")
measure("table read", "wrenfold::read_toon_df (package layout)", function() read_toon_df(f("table.toon")), TRUE)
measure("table read", "wrenfold::read_toon_df (compact variant)", function() read_toon_df(f("table-compact.toon")), TRUE)
measure("table read", "data.table::fread(nThread = 1)", function() fread(f("table.csv"), nThread = 1L))
if (have("readr")) {
  measure("table read", "readr::read_csv(num_threads = 1, lazy = FALSE)", function()
    readr::read_csv(f("table.csv"), num_threads = 1L, lazy = FALSE, show_col_types = FALSE, progress = FALSE))
}
if (have("vroom")) {
  measure("table read", "vroom::vroom(num_threads = 1, altrep = FALSE)", function()
    vroom::vroom(f("table.csv"), num_threads = 1L, altrep = FALSE, show_col_types = FALSE, progress = FALSE))
}
measure("table read", "jsonlite::fromJSON (records)", function() jsonlite::fromJSON(f("table.json")))

cat("table write\n")
df <- readRDS(f("table.rds"))
out <- tempfile()
measure("table write", "wrenfold::write_toon_df", function() write_toon_df(df, out, strict = FALSE), TRUE)
measure("table write", "data.table::fwrite(nThread = 1)", function() fwrite(df, out, nThread = 1L))
if (have("readr")) {
  measure("table write", "readr::write_csv(num_threads = 1)", function()
    readr::write_csv(df, out, num_threads = 1L, progress = FALSE))
}
unlink(out)
rm(df)

cat("nested read\n")
toon_text <- readChar(f("nested.toon"), file.size(f("nested.toon")), useBytes = TRUE)
json_text <- readChar(f("nested.json"), file.size(f("nested.json")), useBytes = TRUE)
measure("nested read", "wrenfold::from_toon", function() from_toon(toon_text), TRUE)
measure("nested read", "jsonlite::fromJSON(simplifyVector = FALSE)", function()
  jsonlite::fromJSON(json_text, simplifyVector = FALSE))

cat("nested write\n")
nested <- readRDS(f("nested.rds"))
measure("nested write", "wrenfold::to_toon", function() to_toon(nested), TRUE)
if (have("yaml")) measure("nested write", "yaml::as.yaml", function() yaml::as.yaml(nested))
measure("nested write", "jsonlite::toJSON", function() jsonlite::toJSON(nested, auto_unbox = TRUE, digits = NA))

res <- do.call(rbind, results)
cat("\nratios (wrenfold median / peer median; lower is faster)\n")
for (g in unique(res$group)) {
  r <- res[res$group == g, ]
  for (i in which(r$ours)) {
    for (j in which(!r$ours)) {
      cat(sprintf("  %-12s %-42s vs %-48s %6.2f\n", g, r$label[i], r$label[j], r$median[i] / r$median[j]))
    }
    best <- min(r$median[!r$ours])
    cat(sprintf("  %-12s %-42s vs the best peer: %.2f\n", g, r$label[i], r$median[i] / best))
  }
}

# Peak RSS growth of one operation, in a fresh R process: the high-water mark
# is reset after loading, then read after the operation.
rss_growth <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "suppressPackageStartupMessages(library(wrenfold))",
    "kb <- function(field) as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep(paste0('^', field), readLines('/proc/self/status'), value = TRUE)))",
    "invisible(gc())",
    "reset <- tryCatch({ writeLines('5', '/proc/self/clear_refs'); TRUE }, error = function(e) FALSE, warning = function(w) FALSE)",
    "base <- kb(if (reset) 'VmHWM' else 'VmRSS')",
    code,
    "cat(kb('VmHWM') - base, extra, '\\n')"), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE)
  v <- as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  c(growth_mb = v[1] / 1024, extra = v[2])
}

cat("\nmemory\n")
big <- f("table.toon")
m <- rss_growth(sprintf("x <- read_toon_df(%s); extra <- as.numeric(object.size(x)) / 2^20", deparse(big)))
cat(sprintf("  read_toon_df peak RSS growth %.1f MB for a data frame of %.1f MB: %.2fx\n", m[1], m[2], m[1] / m[2]))
stream_code <- function(path) sprintf(
  "n <- 0; toon_stream_rows(%s, function(df) n <<- n + nrow(df), batch_size = 10000L); extra <- n",
  deparse(path))
s1 <- rss_growth(stream_code(big))
doubled <- tempfile(fileext = ".toon")
lines <- readLines(big)
writeLines(c(sub("^\\[[0-9]+\\]", sprintf("[%d]", 2 * (length(lines) - 1)), lines[1]),
             lines[-1], lines[-1]), doubled)
rm(lines)
s2 <- rss_growth(stream_code(doubled))
unlink(doubled)
cat(sprintf("  toon_stream_rows peak RSS growth %.1f MB over %d rows, %.1f MB over %d rows\n",
            s1[1], as.integer(s1[2]), s2[1], as.integer(s2[2])))
