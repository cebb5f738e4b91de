# The performance goals, each timed in a fresh Rscript process (the median
# of `runs` timed calls after the input is loaded, untimed), with the peak
# memory the call adds to the process; a check in minutes where run.R takes
# an hour. Tables (flights, the 1M x 8 table, a numeric table) read and
# written in both layouts against fread and fwrite on one thread, a TOON 4.0
# table read whole against its tabular read, nested records against
# jsonlite, the routine against the R function, and what "auto" adds to
# reading, inspecting and validating.
#
#   Rscript bench/goals.R [--data=bench/data] [--runs=3] [--only=id,id] [--out=file] [--cpu=0]
#
# The table is printed; with --out it also replaces the "Goals, quick check"
# section of that file (appended when absent).

source(file.path(local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f) == 1L) dirname(f) else "bench"
}), "common.R"))

opt <- bench_args(list(data = file.path("bench", "data"), runs = 3, only = "", out = "", cpu = "0"))
# Every case runs on the same processor (`--cpu=`, empty for any): on a
# shared machine one core may run a third slower than the other for minutes
# on end, and a case and its peer on different cores compare the cores.
pin <- nzchar(opt$cpu) && nzchar(Sys.which("taskset"))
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
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- if (pin) {
    system2("taskset", c("-c", opt$cpu, rscript, script), stdout = TRUE, stderr = FALSE)
  } else {
    system2(rscript, script, stdout = TRUE, stderr = FALSE)
  }
  as.numeric(strsplit(trimws(tail(out, 1)), " ")[[1]])
}

ragged <- function(n) sprintf(
  'p <- tempfile(); writeLines(c("[1]{a}:", paste0("  ", paste(seq_len(%d), collapse = ", "))), p)', n)

# Each goal case names its peer and the ratio it must stay within. One
# core: fread and fwrite are given one thread, and the module has one.
framed <- function(name) sprintf('df <- readRDS(D("%s.rds")); out <- tempfile(fileext = ".toon")', name)
fread1 <- function(name) sprintf('data.table::fread(D("%s.csv"), nThread = 1L)', name)
rdf <- function(file, format) sprintf('read_toon_df(D("%s"), format = "%s")', file, format)
routine_rdf <- function(file) sprintf(
  '.Call(wrenfold:::C_read_toon_df, D("%s"), NULL, TRUE, FALSE, FALSE, TRUE, NULL, "error", "error", Inf)', file)
table_cases <- function(name) {
  std <- paste0(name, "-std.toon")
  setNames(list(
    list("", fread1(name)),
    list("", rdf(paste0(name, ".toon"), "native"), paste0("fread1_", name), 0.8),
    list("", rdf(std, "standard"), paste0("fread1_", name), 0.8),
    list("", rdf(std, "auto"), paste0("rdf_std_", name), 1.1),
    list("", sprintf('read_toon(D("%s"))', std), paste0("rdf_std_", name), 1.5),
    list(framed(name), "data.table::fwrite(df, out, nThread = 1L)"),
    list(framed(name), 'write_toon_df(df, out, format = "standard")', paste0("fwrite1_", name), 0.8),
    list(framed(name), 'write_toon_df(df, out, format = "native", strict = FALSE)', paste0("fwrite1_", name))),
    paste0(c("fread1_", "rdf_", "rdf_std_", "rdf_auto_", "read_std_", "fwrite1_", "write_std_", "write_"), name))
}
native_twin <- function(file) sprintf(paste0(
  'p <- tempfile(fileext = ".toon"); ',
  'write_toon_df(read_toon_df(D("%s"), format = "standard"), p, format = "native", strict = FALSE)'), file)
text_of <- function(file) sprintf('txt <- readChar(D("%s"), file.size(D("%s")), useBytes = TRUE)', file, file)
stream_rows <- function(file, format) sprintf(
  'toon_stream_rows(D("%s"), function(df) NULL, batch_size = 50000L, format = "%s")', file, format)
# The batches are cut before the clock starts.
batched <- function(name) paste0(framed(name), '; parts <- split(df, ceiling(seq_len(nrow(df)) / 50000))')
stream_write <- function(format) sprintf(
  '{ w <- toon_stream_writer(out, names(df), format = "%s"); for (p in parts) toon_stream_write(w, p); close(w) }',
  format)
nested_cases <- function(name) {
  setNames(list(
    list("", sprintf('jsonlite::fromJSON(D("%s.json"), simplifyVector = FALSE)', name)),
    list("", sprintf('read_toon(D("%s-std.toon"), simplify = FALSE)', name), paste0("fromjson_", name), 0.5),
    list("", sprintf('read_toon(D("%s.toon"), simplify = FALSE)', name), paste0("fromjson_", name), 0.5),
    # The layout given by name, against auto's reading above (no goal: the
    # ratio shows what auto's decision costs, inverted).
    list("", sprintf('read_toon(D("%s-std.toon"), simplify = FALSE, format = "standard")', name),
         paste0("read_std_", name)),
    # With `simplify` (the default), records become a data frame as they
    # are read: TOON 4.0 against native, for the peak memory as much as the
    # time (no goal).
    list("", sprintf('read_toon(D("%s.toon"))', name)),
    list("", sprintf('read_toon(D("%s-std.toon"))', name), paste0("read_simplified_", name)),
    # The least that making these records costs in R: the same list read
    # back from R's own binary serialization, in memory, where nothing is
    # parsed and every object is made once (no goal: the floor under the
    # readers above).
    list(sprintf('raw <- serialize(jsonlite::fromJSON(D("%s.json"), simplifyVector = FALSE), NULL, xdr = FALSE)', name),
         "unserialize(raw)", paste0("fromjson_", name))),
    paste0(c("fromjson_", "read_std_", "read_", "read_chosen_", "read_simplified_", "read_simplified_std_", "floor_"),
           name))
}

cases <- c(
  table_cases("flights"), table_cases("table"), table_cases("numeric"),
  nested_cases("chars"), nested_cases("nested"),
  list(
    # TOON 4.0 per row against native on the same table, through the doors
    # that have no goal of their own above: text, streamed rows, the
    # stream writer. The readers get a native file of the frame the TOON
    # 4.0 file reads as (flights.toon holds time_hour as seconds, the TOON
    # 4.0 file as text), so that both read the same columns.
    from_df = list(paste(native_twin("flights-std.toon"), "; txt <- readChar(p, file.size(p), useBytes = TRUE)"),
                   'from_toon_df(txt, format = "native")'),
    from_df_std = list(text_of("flights-std.toon"), 'from_toon_df(txt, format = "standard")', "from_df", 1),
    stream_rows = list(native_twin("flights-std.toon"),
                       'toon_stream_rows(p, function(df) NULL, batch_size = 50000L, format = "native")'),
    # The same set-up on both sides: a process that has read and written the
    # table has a larger heap, and collects less often while it streams.
    stream_rows_std = list(native_twin("flights-std.toon"), stream_rows("flights-std.toon", "standard"),
                           "stream_rows", 1),
    stream_write = list(batched("flights"), stream_write("native")),
    stream_write_std = list(batched("flights"), stream_write("standard"), "stream_write", 1),
    # The routine and the R function: one engine, whichever door.
    routine_rdf = list("", routine_rdf("table.toon"), "rdf_table", 1.1),
    info_std = list("", 'toon_info(D("table-std.toon"), format = "standard")'),
    info_auto = list("", 'toon_info(D("table-std.toon"))', "info_std", 1.1),
    validate_std = list("", 'validate_toon(D("nested-std.toon"), is_file = TRUE, format = "standard")'),
    validate_auto = list("", 'validate_toon(D("nested-std.toon"), is_file = TRUE)', "validate_std", 1.1),
    info_big = list("", 'toon_info(D("big.toon"))'),
    ragged_1m = list(ragged(1e6), 'read_toon_df(p, ragged_rows = "expand")')
  )
)
# Cases whose data was not generated (flights and chars need optional
# packages) are left out.
needs <- function(k) regmatches(paste(k[[1]], k[[2]]), gregexpr('D\\("[^"]+"\\)', paste(k[[1]], k[[2]])))[[1]]
present <- vapply(cases, function(k) {
  files <- sub('^D\\("(.*)"\\)$', "\\1", needs(k))
  all(file.exists(file.path(data_dir, files)))
}, logical(1))
cases <- cases[present]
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
    sprintf("`Rscript bench/goals.R --runs=%d` (`make bench-goals`) on %s, wrenfold %s; load average at the start: %s; %s.",
            opt$runs, format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), utils::packageVersion("wrenfold"), load,
            if (pin) sprintf("every case on processor %s", opt$cpu) else "cases on any processor"),
    "Each call in a fresh process, median of the timed runs; peak MB is what the call adds to the process.", "",
    rows))
}
