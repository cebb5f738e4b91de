# The goal cases of run.R alone, each timed in a fresh Rscript process (the
# median of `runs` timed calls after the input is loaded, untimed), with the
# peak memory the call adds to the process; a check in minutes where run.R
# takes an hour.
#
#   Rscript bench/goals.R [--data=bench/data] [--runs=3] [--only=id,id] [--out=file]
#
# The table is printed; with --out it also replaces the "Goals, quick check"
# section of that file (appended when absent).

source(file.path(local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f) == 1L) dirname(f) else "bench"
}), "common.R"))

opt <- bench_args(list(data = file.path("bench", "data"), runs = 3, only = "", out = ""))
data_dir <- normalizePath(opt$data)

time_case <- function(setup, code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  status <- function(field) sprintf(
    "as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^%s', readLines('/proc/self/status'), value = TRUE))) / 1024", field)
  writeLines(c(
    "suppressPackageStartupMessages(library(wrenfold))",
    sprintf("D <- function(x) file.path(%s, x)", deparse(data_dir)),
    setup,
    "invisible(gc())",
    "writeLines('5', '/proc/self/clear_refs')",
    sprintf("before <- %s", status("VmRSS")),
    sprintf("t <- replicate(%d, { invisible(gc()); system.time(x <- %s)[['elapsed']] })", opt$runs, code),
    sprintf("cat(median(t), %s - before, '\\n')", status("VmHWM"))), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = FALSE)
  as.numeric(strsplit(trimws(tail(out, 1)), " ")[[1]])
}

ragged <- function(n) sprintf(
  'p <- tempfile(); writeLines(c("[1]{a}:", paste0("  ", paste(seq_len(%d), collapse = ", "))), p)', n)
read_text <- function(name) sprintf('txt <- readChar(D("%s"), file.size(D("%s")), useBytes = TRUE)', name, name)
framed <- 'df <- readRDS(D("table.rds")); out <- tempfile()'

cases <- list(
  fread1 = list("", 'data.table::fread(D("table.csv"), nThread = 1L)'),
  rdf = list("", 'read_toon_df(D("table.toon"))', "fread1", 1),
  rdf_std = list("", 'read_toon_df(D("table-std.toon"))', "rdf", 1),
  fromjson = list(read_text("nested.json"), "jsonlite::fromJSON(txt, simplifyVector = FALSE)"),
  from = list(read_text("nested.toon"), "from_toon(txt)", "fromjson", 0.5),
  fwrite1 = list(framed, "data.table::fwrite(df, out, nThread = 1L)"),
  write = list(framed, "write_toon_df(df, out, strict = FALSE)", "fwrite1", 0.8),
  write_std = list(framed, 'write_toon_df(df, out, format = "standard")', "fwrite1", 1.1),
  info_big = list("", 'toon_info(D("big.toon"))'),
  info_table = list("", 'toon_info(D("table.toon"))'),
  validate_big = list("", 'validate_toon(D("big.toon"), is_file = TRUE)'),
  fread_big = list("", 'data.table::fread(D("big.csv"))'),
  rdf_big = list("", 'read_toon_df(D("big.toon"))', "fread_big", 1),
  read_big = list("", 'read_toon(D("big.toon"))', "rdf_big", 2),
  ragged_100k = list(ragged(1e5), 'read_toon_df(p, ragged_rows = "expand")'),
  ragged_1m = list(ragged(1e6), 'read_toon_df(p, ragged_rows = "expand")')
)
if (nzchar(opt$only)) cases <- cases[strsplit(opt$only, ",")[[1]]]

times <- list()
rows <- c("| case | call | median | peak MB | against | ratio | goal |",
          "| --- | --- | ---: | ---: | --- | ---: | ---: |")
cat(rows, sep = "\n")
for (id in names(cases)) {
  k <- cases[[id]]
  r <- time_case(k[[1]], k[[2]])
  times[[id]] <- r[1]
  peer <- if (length(k) >= 3) k[[3]] else NA
  ratio <- if (!is.na(peer) && !is.null(times[[peer]])) times[[id]] / times[[peer]] else NA
  row <- sprintf("| %s | `%s` | %.2f s | %.0f | %s | %s | %s |", id, k[[2]], r[1], r[2],
                 if (is.na(peer)) "" else peer, if (is.na(ratio)) "" else sprintf("%.2fx", ratio),
                 if (length(k) >= 4) sprintf("<= %gx", k[[4]]) else "")
  cat(row, "\n", sep = "")
  rows <- c(rows, row)
}
if (nzchar(opt$out)) {
  load <- tryCatch(paste(strsplit(readLines("/proc/loadavg", n = 1L), " ")[[1]][1:3], collapse = " "),
                   error = function(e) "unknown")
  replace_section(opt$out, "## Goals, quick check", c(
    "## Goals, quick check", "",
    sprintf("`Rscript bench/goals.R --runs=%d` (`make bench-goals`) on %s, wrenfold %s; load average at the start: %s.",
            opt$runs, format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), utils::packageVersion("wrenfold"), load),
    "Each call in a fresh process, median of the timed runs; peak MB is what the call adds to the process.", "",
    rows))
}
