# Times wrenfold against its peers on the data of generate.R, side by side in
# one run, and writes the tables to RESULTS.md and to stdout.
#
#   Rscript bench/run.R [--data=bench/data] [--runs=6] [--rounds=3]
#                       [--out=bench/RESULTS.md] [--timeout=1800] [--budget=60]
#
# Every case runs in fresh Rscript processes of its own, so that one case's
# peak memory, heap growth or warm caches never reach another's; `rounds`
# times over the whole list, so that a spell of other load on the shared
# machine is spread over all cases, with runs / rounds timed runs each time.
# The child loads its input (untimed), collects garbage, resets the kernel's
# high-water mark of its resident set (/proc/self/clear_refs), then runs the
# call once as a warm-up and then the timed runs, collecting garbage between
# runs. A case stops once its timed runs have spent `budget` seconds (the
# warm-up alone counts when it spent them). Time is wall time (median, min,
# max over all timed runs) and process CPU time; peak memory is VmHWM after
# the warm-up minus the resident set just before it, i.e. what the call adds
# to a session already holding its input. A child that runs past `timeout`
# seconds is killed and reported as such.

source(file.path(local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f) == 1L) dirname(f) else "bench"
}), "common.R"))

opt <- bench_args(list(data = file.path("bench", "data"), runs = 6, rounds = 3,
                       out = file.path("bench", "RESULTS.md"), timeout = 1800, budget = 60))
stopifnot(file.exists(file.path(opt$data, "SCALE")))
scale <- as.numeric(readLines(file.path(opt$data, "SCALE")))
sizes <- bench_sizes(scale)
suppressPackageStartupMessages(library(wrenfold))
cores <- parallel::detectCores()
data_dir <- normalizePath(opt$data)
D <- function(name) file.path(data_dir, name)

# ---------------------------------------------------------------------------
# The cases. `code` is the timed call; D("x") names a file of the data set.
# `setup` runs untimed before it; `check` describes the result, to be seen in
# the table and compared across readers of the same data. `peer` is the id of
# the case this one is measured against, `per_byte` makes that ratio one of
# time per input byte.

cases <- list()
notes <- character()
add <- function(id, group, code, setup = "", check = "shape(x)", peer = NA, per_byte = FALSE,
                input = NA, pkgs = character(), ours = TRUE, skip = NA, label = NULL) {
  if (is.null(skip)) skip <- NA
  missing_pkgs <- pkgs[!vapply(pkgs, have, TRUE)]
  if (is.na(skip) && length(missing_pkgs)) skip <- paste("not installed:", paste(missing_pkgs, collapse = ", "))
  cases[[id]] <<- list(id = id, group = group, code = code, setup = setup, check = check, peer = peer,
                       per_byte = per_byte, input = input, pkgs = pkgs, ours = ours, skip = skip,
                       label = if (is.null(label)) gsub('D\\("([^"]+)"\\)', '"\\1"', code) else label)
}
peer <- function(...) add(..., ours = FALSE)
note <- function(...) notes <<- c(notes, paste0(...))

threads_arg <- has_arg(read_toon_df, "num_threads")
read_df_1 <- if (threads_arg) 'read_toon_df(D("table.toon"), num_threads = 1L)' else 'read_toon_df(D("table.toon"))'
if (!threads_arg) note("read_toon_df has no `num_threads` argument yet: the one-thread case calls it ",
                       "without one and the all-threads case is skipped.")

g <- "table read"
add("rdf1", g, read_df_1, peer = "fread1", input = "table.toon")
add("rdfN", g, sprintf('read_toon_df(D("table.toon"), num_threads = %dL)', cores), peer = "freadD",
    input = "table.toon", skip = if (!threads_arg) "read_toon_df has no `num_threads`")
peer("fread1", g, 'data.table::fread(D("table.csv"), nThread = 1L)', input = "table.csv", pkgs = "data.table")
peer("freadD", g, 'data.table::fread(D("table.csv"))', input = "table.csv", pkgs = "data.table",
     label = sprintf('data.table::fread("table.csv") (default: %s thread(s))',
                     if (have("data.table")) data.table::getDTthreads() else "?"))
peer("freadN", g, sprintf('data.table::fread(D("table.csv"), nThread = %dL)', cores), input = "table.csv",
     pkgs = "data.table")
peer("readr1", g, 'readr::read_csv(D("table.csv"), num_threads = 1L, lazy = FALSE, show_col_types = FALSE, progress = FALSE)',
     input = "table.csv", pkgs = "readr")
peer("vroom1", g, 'vroom::vroom(D("table.csv"), num_threads = 1L, altrep = FALSE, show_col_types = FALSE, progress = FALSE)',
     input = "table.csv", pkgs = "vroom")
peer("jsonrows", g, 'jsonlite::fromJSON(D("table.json"))', input = "table.json", pkgs = "jsonlite")

g <- "table read, TOON 4.0"
std_table <- file.exists(D("table-std.toon"))
read_std_fmt <- has_arg(read_toon_df, "format")
add("rdfstd", g,
    if (read_std_fmt) 'read_toon_df(D("table-std.toon"), format = "standard")' else 'read_toon_df(D("table-std.toon"))',
    peer = "rdf1", per_byte = TRUE, input = "table-std.toon",
    skip = if (!std_table) "no TOON 4.0 table file (no writer takes format = \"standard\")")
if (std_table && !read_std_fmt) note("read_toon_df has no `format` argument yet: the TOON 4.0 table file is read ",
                                     "by the default reader (its `check` shows whether it read the same columns).")

g <- "table write"
df_setup <- 'df <- readRDS(D("table.rds")); out <- tempfile()'
add("wdf", g, 'write_toon_df(df, out, strict = FALSE)', setup = df_setup, check = "file.size(out)",
    peer = "fwrite1")
peer("fwrite1", g, 'data.table::fwrite(df, out, nThread = 1L)', setup = df_setup, check = "file.size(out)",
     pkgs = "data.table")
peer("writecsv", g, 'readr::write_csv(df, out, num_threads = 1L, progress = FALSE)', setup = df_setup,
     check = "file.size(out)", pkgs = "readr")
std_writer <- if (has_arg(write_toon_df, "format")) {
  'write_toon_df(df, out, format = "standard")'
} else if (has_arg(write_toon, "format")) {
  note("write_toon_df has no `format` argument yet: the TOON 4.0 table is written with write_toon(), ",
       "which writes the same tabular array through the value encoder.")
  'write_toon(df, out, format = "standard")'
} else {
  NA
}
add("wdfstd", "table write, TOON 4.0", if (is.na(std_writer)) "NULL" else std_writer, setup = df_setup,
    check = "file.size(out)", peer = "fwrite1",
    skip = if (is.na(std_writer)) "no writer takes format = \"standard\"")

# The progress line of one-call work: asked off (as every other case runs
# outside an interactive session) and on, against the plain call.
g <- "progress line"
prog <- has_arg(read_toon_df, "progress")
add("rdfprogoff", g, 'read_toon_df(D("table.toon"), progress = FALSE)', peer = "rdf1", input = "table.toon",
    skip = if (!prog) "read_toon_df has no `progress`")
add("rdfprogon", g, 'read_toon_df(D("table.toon"), progress = TRUE)', peer = "rdf1", input = "table.toon",
    skip = if (!prog) "read_toon_df has no `progress`")
add("wdfprogoff", g, 'write_toon_df(df, out, strict = FALSE, progress = FALSE)', setup = df_setup,
    check = "file.size(out)", peer = "wdf", skip = if (!prog) "write_toon_df has no `progress`")

g <- "nested read"
text_of <- function(name) sprintf('txt <- readChar(D("%s"), file.size(D("%s")), useBytes = TRUE)', name, name)
add("fromtoon", g, "from_toon(txt)", setup = text_of("nested.toon"), peer = "fromjson", input = "nested.toon")
add("readtoon", g, 'read_toon(D("nested.toon"))', peer = "fromjsonfile", input = "nested.toon")
peer("fromjson", g, "jsonlite::fromJSON(txt, simplifyVector = FALSE)", setup = text_of("nested.json"),
     input = "nested.json", pkgs = "jsonlite")
peer("fromjsonfile", g, 'jsonlite::fromJSON(D("nested.json"), simplifyVector = FALSE)', input = "nested.json",
     pkgs = "jsonlite")
add("fromtoonstd", "nested read, TOON 4.0", 'from_toon(txt, format = "standard")',
    setup = text_of("nested-std.toon"), peer = "fromjson", input = "nested-std.toon",
    skip = if (!file.exists(D("nested-std.toon"))) "no TOON 4.0 nested file"
           else if (!has_arg(from_toon, "format")) "from_toon has no `format` (the native reader misreads TOON 4.0 arrays)")

g <- sprintf("nested read, %d-record sample", sizes$yaml_records)
add("fromtoon_s", g, "from_toon(txt)", setup = text_of("sample.toon"), peer = "yaml_s", input = "sample.toon")
peer("fromjson_s", g, "jsonlite::fromJSON(txt, simplifyVector = FALSE)", setup = text_of("sample.json"),
     input = "sample.json", pkgs = "jsonlite")
peer("yaml_s", g, "yaml::yaml.load(txt)", setup = text_of("sample.yaml"), input = "sample.yaml", pkgs = "yaml")

g <- "nested write"
nested_setup <- 'nested <- readRDS(D("nested.rds"))'
add("totoon", g, "to_toon(nested)", setup = nested_setup, check = "nbytes(x)", peer = "tojson")
peer("tojson", g, "jsonlite::toJSON(nested, auto_unbox = TRUE)", setup = nested_setup, check = "nbytes(x)",
     pkgs = "jsonlite")
add("totoonstd", "nested write, TOON 4.0", 'to_toon(nested, format = "standard")', setup = nested_setup,
    check = "nbytes(x)", peer = "tojson", skip = if (!has_arg(to_toon, "format")) "to_toon has no `format`")
g <- sprintf("nested write, %d-record sample", sizes$yaml_records)
add("totoon_s", g, "to_toon(sample)", setup = 'sample <- readRDS(D("sample.rds"))', check = "nbytes(x)",
    peer = "asyaml_s")
peer("asyaml_s", g, "yaml::as.yaml(sample)", setup = 'sample <- readRDS(D("sample.rds"))', check = "nbytes(x)",
     pkgs = "yaml")

# The inspection routines on the big file and on the table file (2.5 times
# smaller, same shape), to show whether their memory follows the file size.
for (size in c("big", "table")) {
  g <- sprintf("inspection, %s.toon", size)
  file <- sprintf('D("%s.toon")', size)
  add(paste0("info_", size), g, sprintf("toon_info(%s)", file), check = "x$declared_rows",
      input = paste0(size, ".toon"))
  add(paste0("peek_", size), g, sprintf("toon_peek(%s)", file), check = "x$type", input = paste0(size, ".toon"))
  add(paste0("validate_", size), g, sprintf("validate_toon(%s, is_file = TRUE)", file), check = "isTRUE(x)",
      input = paste0(size, ".toon"))
  add(paste0("readtoon_", size), g, sprintf("read_toon(%s)", file), peer = paste0("rdf_", size),
      input = paste0(size, ".toon"))
  add(paste0("rdf_", size), g, sprintf("read_toon_df(%s)", file), peer = paste0("fread_", size),
      input = paste0(size, ".toon"))
  peer(paste0("fread_", size), g, sprintf('data.table::fread(D("%s.csv"))', size), input = paste0(size, ".csv"),
       pkgs = "data.table")
}

# One row of N fields under a one-field header: every field past the first
# adds a column.
for (n in sizes$ragged) {
  add(paste0("ragged_", n), "ragged row", 'read_toon_df(path, ragged_rows = "expand_warn")',
      setup = sprintf('path <- tempfile(); writeLines(c("[1]{a}:", paste0("  ", paste(seq_len(%d), collapse = ", "))), path)', n),
      label = sprintf('read_toon_df(path, ragged_rows = "expand_warn"), 1 row of %s fields',
                      format(n, big.mark = ",")))
}

# ---------------------------------------------------------------------------
# Running one case in its own process.

child_script <- function(case, result, runs, budget) {
  c(
    "suppressPackageStartupMessages(library(wrenfold))",
    sprintf("D <- function(name) file.path(%s, name)", deparse(data_dir)),
    "kb <- function(field) {",
    "  l <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', l))",
    "}",
    "clock <- if (requireNamespace('bench', quietly = TRUE)) function() as.numeric(bench::hires_time()) else",
    "  function() proc.time()[['elapsed']]",
    "shape <- function(x) {",
    "  if (is.data.frame(x)) {",
    "    cls <- vapply(x, function(v) substr(class(v)[1], 1, 3), '')",
    "    if (length(cls) > 12) cls <- c(cls[1:12], '...')",
    "    sprintf('%d x %d [%s]', nrow(x), ncol(x), paste(cls, collapse = ','))",
    "  } else if (is.list(x)) sprintf('list of %d', length(x)) else class(x)[1]",
    "}",
    "nbytes <- function(x) sum(nchar(x, type = 'bytes'))",
    "cpu <- function() { p <- proc.time(); p[['user.self']] + p[['sys.self']] }",
    "res <- list(status = 'ok', times = numeric(), cpu = numeric(), warning = NA_character_)",
    "res <- tryCatch({",
    paste0("  ", strsplit(case$setup, "\n")[[1]]),
    "  invisible(gc()); invisible(gc())",
    "  res$reset <- tryCatch({ writeLines('5', '/proc/self/clear_refs'); TRUE },",
    "                        error = function(e) FALSE, warning = function(w) FALSE)",
    "  res$base_kb <- kb(if (res$reset) 'VmHWM' else 'VmRSS')",
    "  spent <- 0",
    sprintf("  for (i in seq_len(%d)) {", runs + 1L),
    "    t0 <- clock(); c0 <- cpu()",
    "    x <- withCallingHandlers(",
    paste0("      ", case$code, ","),
    "      warning = function(w) {",
    "        if (is.na(res$warning)) res$warning <<- conditionMessage(w)",
    "        invokeRestart('muffleWarning')",
    "      })",
    "    res$times[i] <- clock() - t0; res$cpu[i] <- cpu() - c0",
    "    if (i == 1L) {",
    "      res$peak_kb <- kb('VmHWM') - res$base_kb",
    paste0("      res$check <- paste(format(", case$check, "), collapse = ' ')"),
    "    }",
    "    rm(x); invisible(gc())",
    "    spent <- spent + res$times[i]",
    sprintf("    if (spent > %f) break", budget),
    "  }",
    "  # The first run is a warm-up unless it spent the whole budget.",
    "  if (length(res$times) > 1L) { res$times <- res$times[-1L]; res$cpu <- res$cpu[-1L] }",
    "  res",
    "}, error = function(e) { res$status <- paste('error:', conditionMessage(e)); res })",
    sprintf("saveRDS(res, %s)", deparse(result))
  )
}

run_case <- function(case, runs, budget) {
  if (!is.na(case$skip)) return(list(status = paste("skipped:", case$skip)))
  script <- tempfile(fileext = ".R")
  result <- tempfile(fileext = ".rds")
  log <- tempfile(fileext = ".log")
  on.exit(unlink(c(script, result, log)))
  writeLines(child_script(case, result, runs, budget), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  status <- system2("timeout", c("--kill-after=10", opt$timeout, shQuote(rscript), shQuote(script)),
                    stdout = log, stderr = log)
  if (file.exists(result)) return(readRDS(result))
  tail_log <- paste(tail(readLines(log), 3), collapse = " / ")
  if (identical(status, 124L) || identical(status, 137L)) {
    return(list(status = sprintf("timeout: over %d s", as.integer(opt$timeout))))
  }
  list(status = sprintf("crashed (exit %s): %s", status, tail_log))
}

# ---------------------------------------------------------------------------

# The cases run in rounds, each case once per round in a new process, so
# that a spell of other work on the machine spreads over all of them instead
# of falling on a few. A case stops after the round that spent its budget.
rounds <- max(1L, as.integer(opt$rounds))
per_round <- max(1L, as.integer(ceiling(opt$runs / rounds)))
cat(sprintf("wrenfold benchmarks: data %s (scale %s), %d round(s) of %d run(s) per case\n", opt$data,
            format(scale), rounds, per_round))
results <- list()
ragged_stop <- NA
for (round in seq_len(rounds)) {
  cat(sprintf("round %d (load average %s)\n", round, load_average()))
  for (case in cases) {
    prev <- results[[case$id]]
    if (round > 1L && (is.null(prev) || !identical(prev$status, "ok") || sum(prev$times) > opt$budget)) next
    if (round == 1L && startsWith(case$id, "ragged_") && !is.na(ragged_stop)) case$skip <- ragged_stop
    spent <- if (is.null(prev)) 0 else sum(prev$times)
    r <- run_case(case, per_round, opt$budget - spent)
    if (round == 1L && startsWith(case$id, "ragged_") && is.na(ragged_stop) &&
        (!identical(r$status, "ok") || median(r$times) > 10)) {
      # The next size is three times larger: over 30 s even when linear.
      ragged_stop <- sprintf("the previous size took too long (%s)",
                             if (identical(r$status, "ok")) fmt_time(median(r$times)) else r$status)
    }
    if (!is.null(prev) && identical(r$status, "ok")) {
      r$times <- c(prev$times, r$times)
      r$cpu <- c(prev$cpu, r$cpu)
      r$peaks_kb <- c(prev$peaks_kb, r$peak_kb)
    } else {
      r$peaks_kb <- r$peak_kb
    }
    if (!is.null(prev) && !identical(r$status, "ok")) r <- prev  # keep what the earlier rounds measured
    r$input_bytes <- if (is.na(case$input)) NA else file.size(D(case$input))
    results[[case$id]] <- r
    cat(sprintf("  %-24s %-64s %10s  %9s  %s\n", case$group, substr(case$label, 1, 64),
                if (length(r$times)) fmt_time(median(r$times)) else "",
                if (!is.null(r$peak_kb)) sprintf("%.0f MB", r$peak_kb / 1024) else "",
                if (identical(r$status, "ok")) "" else r$status))
  }
}

med <- function(id) {
  r <- results[[id]]
  if (is.null(r) || !identical(r$status, "ok")) NA_real_ else median(r$times)
}
peak <- function(id) {
  r <- results[[id]]
  if (is.null(r) || !identical(r$status, "ok") || is.null(r$peaks_kb)) NA_real_ else median(r$peaks_kb) / 1024
}
cpu_med <- function(id) {
  r <- results[[id]]
  if (is.null(r) || !identical(r$status, "ok")) NA_real_ else median(r$cpu)
}
ratio <- function(id, peer_id, per_byte = FALSE, of = med) {
  x <- of(id) / of(peer_id)
  if (per_byte) x <- x * results[[peer_id]]$input_bytes / results[[id]]$input_bytes
  x
}

# ---------------------------------------------------------------------------
# Tables.

rows <- lapply(cases, function(case) {
  r <- results[[case$id]]
  ok <- identical(r$status, "ok")
  rt <- if (!is.na(case$peer)) ratio(case$id, case$peer, case$per_byte) else NA
  vs <- if (!is.na(rt)) sprintf("%s %s%s", fmt_ratio(rt), if (case$per_byte) "per byte, " else "",
                                cases[[case$peer]]$label) else ""
  data.frame(
    group = case$group,
    case = paste0(if (case$ours) "**" else "", "`", case$label, "`", if (case$ours) "**" else ""),
    runs = if (ok) as.character(length(r$times)) else "",
    median = if (ok) fmt_time(median(r$times)) else if (is.null(r$status)) "" else r$status,
    range = if (ok) paste(fmt_time(min(r$times)), "-", fmt_time(max(r$times))) else "",
    cpu = if (ok) fmt_time(median(r$cpu)) else "",
    `peak MB` = if (ok) fmt_num(peak(case$id), 1) else "",
    `input MB` = if (!is.na(r$input_bytes)) fmt_num(mb(r$input_bytes), 1) else "",
    `ratio (wrenfold / peer)` = gsub("`", "", vs),
    result = if (ok) gsub("\\|", "/", r$check) else "",
    check.names = FALSE, stringsAsFactors = FALSE)
})
all_table <- do.call(rbind, rows)

# Each wrenfold case against every peer of its group.
vs_rows <- list()
for (case in cases) {
  if (!case$ours || is.na(case$peer) || is.na(med(case$id))) next
  for (p in cases) {
    if (p$ours || p$group != case$group || is.na(med(p$id))) next
    vs_rows[[length(vs_rows) + 1L]] <- data.frame(
      group = case$group, wrenfold = paste0("`", case$label, "`"), peer = paste0("`", p$label, "`"),
      time = fmt_ratio(med(case$id) / med(p$id)),
      `peak memory` = if (!is.na(peak(p$id)) && peak(p$id) > 1) sprintf("%.2fx", peak(case$id) / peak(p$id)) else "",
      check.names = FALSE)
  }
}
vs_table <- if (length(vs_rows)) do.call(rbind, vs_rows) else data.frame(group = "", wrenfold = "none", peer = "", time = "", `peak memory` = "", check.names = FALSE)

# The goals, each as measured / target. The status is judged on wall time;
# the same figure on CPU time is shown beside it, as it is less disturbed by
# other work on a shared machine (and higher than wall time for threads).
goal <- function(what, value, target, text, unit = "x", skip = NULL, cpu = NA) {
  status <- if (!is.null(skip)) paste("not measured:", skip)
            else if (is.na(value)) "not measured"
            else if (value <= target) "met" else sprintf("missed (%.1fx over)", value / target)
  show <- function(v) if (is.na(v)) "" else if (unit == "x") fmt_ratio(v) else sprintf(paste0("%.2f", unit), v)
  data.frame(goal = what, measured = show(value), `on CPU time` = show(cpu),
             target = text, status = status, stringsAsFactors = FALSE, check.names = FALSE)
}
goal_ratio <- function(what, id, peer_id, target, text, ...) {
  goal(what, ratio(id, peer_id), target, text, cpu = ratio(id, peer_id, of = cpu_med), ...)
}
# The ragged goal is for the largest size; when that one was not run, the
# largest that was stands in, named as such.
ragged_done <- sizes$ragged[!is.na(vapply(paste0("ragged_", sizes$ragged), med, 0))]
ragged_n <- if (length(ragged_done)) max(ragged_done) else max(sizes$ragged)
ragged_what <- sprintf("ragged row of %s fields%s", format(ragged_n, big.mark = ","),
                       if (ragged_n < max(sizes$ragged))
                         sprintf(" (%s not run: too slow)", format(max(sizes$ragged), big.mark = ",")) else "")
goals <- rbind(
  goal_ratio("read_toon_df / fread(nThread = 1), table", "rdf1", "fread1", 1, "<= 1.0x"),
  goal_ratio("read_toon_df all threads / fread() default, table", "rdfN", "freadD", 1, "<= 1.0x",
             skip = if (!threads_arg) "read_toon_df has no `num_threads`"),
  goal_ratio("from_toon / jsonlite::fromJSON(simplifyVector = FALSE), nested", "fromtoon", "fromjson", 0.5, "<= 0.5x"),
  goal_ratio("write_toon_df / fwrite(nThread = 1), table", "wdf", "fwrite1", 0.8, "<= 0.8x"),
  goal_ratio("to_toon / jsonlite::toJSON(auto_unbox = TRUE), nested", "totoon", "tojson", 0.1,
             "<= 0.1x (10x faster)"),
  goal(ragged_what, med(paste0("ragged_", ragged_n)), 2, "< 2 s", unit = " s",
       cpu = cpu_med(paste0("ragged_", ragged_n))),
  goal("toon_info on big.toon: time", med("info_big"), 1, "< 1 s", unit = " s", cpu = cpu_med("info_big")),
  goal("toon_info on big.toon: peak memory", peak("info_big"), 50, "< 50 MB", unit = " MB"),
  goal_ratio("read_toon / read_toon_df, big.toon", "readtoon_big", "rdf_big", 2, "<= 2x"),
  goal_ratio("read_toon_df / fread(), big file", "rdf_big", "fread_big", 1, "<= 1.0x")
)

# Memory against file size for the inspection routines.
size_ratio <- results[["info_big"]]$input_bytes / results[["info_table"]]$input_bytes
mem_rows <- lapply(c("info", "peek", "validate", "readtoon", "rdf"), function(k) {
  a <- peak(paste0(k, "_big"))
  b <- peak(paste0(k, "_table"))
  data.frame(call = paste0("`", sub('"big.toon"', "file", cases[[paste0(k, "_big")]]$label), "`"),
             `peak MB, table.toon` = fmt_num(b, 1), `peak MB, big.toon` = fmt_num(a, 1),
             `growth / file growth` = if (!is.na(a) && !is.na(b) && b > 1) sprintf("%.2f", (a / b) / size_ratio) else "",
             check.names = FALSE)
})
mem_table <- do.call(rbind, mem_rows)

cmd_gen <- sprintf("Rscript bench/generate.R --data=%s --scale=%s", opt$data, format(scale))
cmd_run <- sprintf("Rscript bench/run.R --data=%s --runs=%d --rounds=%d --out=%s --timeout=%d --budget=%d",
                   opt$data, as.integer(opt$runs), rounds, opt$out, as.integer(opt$timeout),
                   as.integer(opt$budget))
sizes_line <- sprintf(paste("Data (scale %s): table %s rows x 8 columns; nested %s records; sample %s records;",
                            "big %s rows (%.0f MB of native TOON); ragged N = %s."),
                      format(scale), format(sizes$rows, big.mark = ","), format(sizes$records, big.mark = ","),
                      format(sizes$yaml_records, big.mark = ","), format(sizes$big_rows, big.mark = ","),
                      mb(file.size(D("big.toon"))), paste(format(sizes$ragged, big.mark = ",", trim = TRUE), collapse = ", "))

out <- c(
  "# wrenfold benchmarks", "",
  machine_info(), "",
  "Commands (`make bench` runs them at scale 1, `make bench-quick` at scale 0.1):", "", "```sh", cmd_gen, cmd_run, sprintf("Rscript bench/scaling.R --scale=%s --out=%s   # the last section", format(scale), opt$out), "```", "",
  sizes_line, "",
  paste("Each case runs in fresh `Rscript` processes, one per round, the rounds going through all",
        sprintf("cases in turn (%d rounds of %d timed runs each).", rounds, per_round),
        "In each process the input is loaded untimed, the call runs once as an untimed warm-up and then",
        "is timed, with garbage collected between runs; a case stops once its timed runs have spent",
        opt$budget, "s (when the warm-up alone spends that, it is the one timing).",
        "*median* and *range* are wall-clock times over all timed runs, *cpu* the median user + system",
        "time of the process (above wall time when several threads work). *peak MB* is the",
        "resident-set high-water mark (VmHWM) after the warm-up minus the resident set just before it",
        "(the mark is reset through /proc/self/clear_refs), i.e. what the call adds to a session that",
        "already holds its input; median over rounds. Ratios are wrenfold's median time over the peer's",
        "(below 1 is faster). Calls in bold are wrenfold's; file names stand for files of the data set.",
        "The machine is shared: the load average above shows how much else ran."), "",
  "## Goals", "", md_table(goals), "",
  "## All cases", "", md_table(all_table, c("l", "l", "r", "r", "r", "r", "r", "r", "l", "l")), "",
  "## wrenfold against every peer of its group", "", md_table(vs_table, c("l", "l", "l", "r", "r")), "",
  "## Memory of the inspection routines against file size", "",
  sprintf(paste("big.toon is %.1f times the size of table.toon; a growth ratio near 1 means memory",
                "grows with the file, near 1/%.1f = %.2f that it does not."), size_ratio, size_ratio, 1 / size_ratio),
  "", md_table(mem_table, c("l", "r", "r", "r")), "",
  if (length(notes)) c("## Notes", "", paste("-", notes), "")
)
writeLines(out, opt$out)
cat("\n", paste(out, collapse = "\n"), "\n", sep = "")
