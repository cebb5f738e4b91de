# How the cost of each reader and writer grows with one dimension of its
# input at a time: rows, columns, fields in one row, keys in one object,
# nesting depth, string length. Each dimension doubles five times from a
# small base; the time per unit (per row, per column, per field, per key,
# per level, per byte) should stay flat, and a step where it grows by more
# than 1.5 times is flagged as superlinear.
#
#   Rscript bench/scaling.R [--out=bench/RESULTS.md] [--scale=1] [--max_seconds=30]
#
# The inputs are built in memory (no data set needed). Each point takes the
# minimum of several runs (at least five and 0.5 s, or one run when it
# takes over a second), the least disturbed by other work on the machine.
# A call that takes over max_seconds / 4 at one size is not run at the
# larger ones. A step flagged superlinear is timed once more at both of its
# sizes before it is reported. The table is printed and replaces the "Scaling" section of
# --out (appended when absent).

source(file.path(local({
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f) == 1L) dirname(f) else "bench"
}), "common.R"))

opt <- bench_args(list(out = file.path("bench", "RESULTS.md"), scale = 1, max_seconds = 30))
suppressPackageStartupMessages(library(wrenfold))
clock <- if (have("bench")) function() as.numeric(bench::hires_time()) else function() proc.time()[["elapsed"]]
steps <- 2^(0:5)
base <- function(n) as.integer(max(1, round(n * opt$scale)))

std_write <- has_arg(to_toon, "format")
std_read <- has_arg(from_toon, "format")
std_df_read <- has_arg(from_toon_df, "format")
notes <- c(
  if (!std_write) "to_toon has no `format`: the TOON 4.0 writers are not measured.",
  if (!std_read) "from_toon has no `format`: the TOON 4.0 readers are not measured.",
  if (!std_df_read) "from_toon_df has no `format`: it reads TOON 4.0 tables only through its default reader, not measured here."
)

text <- function(x) as.character(x)
tmp_in <- tempfile(fileext = ".toon")
tmp_out <- tempfile(fileext = ".toon")

mixed_frame <- function(n_rows, n_cols) {
  set.seed(n_rows + n_cols)
  make <- list(
    function() seq_len(n_rows),
    function() sample(c("red", "green", "blue", "cyan"), n_rows, TRUE),
    function() paste0("item, ", sample(1e5, n_rows, TRUE)),
    function() round(runif(n_rows) * 1000, 3),
    function() runif(n_rows) < 0.5,
    function() sample(1e6, n_rows, TRUE),
    function() rnorm(n_rows),
    function() as.Date("2020-01-01") + sample(0:2000, n_rows, TRUE)
  )
  cols <- lapply(seq_len(n_cols), function(j) make[[(j - 1) %% length(make) + 1]]())
  names(cols) <- paste0("c", seq_len(n_cols))
  as.data.frame(cols, stringsAsFactors = FALSE)
}

# Table inputs: the data frame, its native text (also as a file), and its
# TOON 4.0 text.
table_input <- function(df) {
  write_toon_df(df, tmp_in, strict = FALSE)
  list(df = df, txt = text(to_toon(df, strict = FALSE)),
       std = if (std_write) text(to_toon(df, format = "standard")))
}

table_calls <- function() {
  c(list(
    "from_toon_df(txt)" = function(d) from_toon_df(d$txt),
    "read_toon_df(file)" = function(d) read_toon_df(tmp_in),
    "from_toon(txt)" = function(d) from_toon(d$txt),
    "write_toon_df(df, file)" = function(d) write_toon_df(d$df, tmp_out, strict = FALSE),
    "to_toon(df)" = function(d) to_toon(d$df, strict = FALSE)),
    if (std_write) list('to_toon(df, format = "standard")' = function(d) to_toon(d$df, format = "standard")),
    if (std_read) list('from_toon(std, format = "standard")' = function(d) from_toon(d$std, format = "standard")),
    if (std_df_read) list('from_toon_df(std, format = "standard")' =
                            function(d) from_toon_df(d$std, format = "standard")))
}

deep_list <- function(d) {
  x <- list(leaf = 1L)
  for (i in seq_len(d - 1L)) x <- list(a = x)
  x
}

long_string <- function(n) {
  # Mostly plain bytes, with a double quote and a backslash every 64 bytes
  # so that the escaping paths run too.
  block <- paste0(strrep("abcdefghijklmnopqrstuvwxyz0123456789", 1), strrep("x", 26), "\"\\")
  substr(strrep(block, ceiling(n / nchar(block))), 1, n)
}

series <- list(
  list(name = "rows", unit = "row", n = base(15625) * steps,
       make = function(n) table_input(mixed_frame(n, 8L)), calls = table_calls()),
  list(name = sprintf("columns (%d rows)", base(5000)), unit = "column", n = 8L * steps,
       make = function(n) table_input(mixed_frame(base(5000), n)), calls = table_calls()),
  list(name = "fields in one row", unit = "field", n = base(1000) * steps,
       make = function(n) {
         txt <- paste0("[1]{a}:\n  ", paste(seq_len(n), collapse = ", "), "\n")
         writeLines(txt, tmp_in, sep = "")
         df <- as.data.frame(setNames(as.list(seq_len(n)), paste0("c", seq_len(n))))
         list(txt = txt, df = df)
       },
       calls = c(list(
         'from_toon_df(txt, ragged_rows = "expand_warn")' = function(d) from_toon_df(d$txt, ragged_rows = "expand_warn"),
         'read_toon_df(file, ragged_rows = "expand_warn")' = function(d) read_toon_df(tmp_in, ragged_rows = "expand_warn"),
         "write_toon_df(one-row df, file)" = function(d) write_toon_df(d$df, tmp_out),
         "to_toon(one-row df)" = function(d) to_toon(d$df)),
         if (std_write) list('to_toon(one-row df, format = "standard")' = function(d) to_toon(d$df, format = "standard")))),
  # The stream writer's wide row: up to 1,000,000 fields at scale 1 (the
  # goal: one such row in under 2 s, open to close).
  list(name = "fields in one streamed row", unit = "field", n = base(31250) * steps,
       make = function(n) {
         fields <- paste0("c", seq_len(n))
         list(fields = fields, row = setNames(as.list(seq_len(n)), fields))
       },
       calls = c(list(
         "toon_stream_writer(); toon_stream_write(one row); close()" = function(d) {
           w <- toon_stream_writer(tmp_out, d$fields)
           toon_stream_write(w, d$row)
           close(w)
         }),
         if (std_write) list('toon_stream_writer(format = "standard"); one row; close()' = function(d) {
           w <- toon_stream_writer(tmp_out, d$fields, format = "standard")
           toon_stream_write(w, d$row)
           close(w)
         }))),
  list(name = "keys in one object", unit = "key", n = base(2000) * steps,
       make = function(n) {
         x <- setNames(as.list(seq_len(n)), paste0("key", seq_len(n)))
         list(x = x, txt = text(to_toon(x)), std = if (std_write) text(to_toon(x, format = "standard")))
       },
       calls = c(list(
         "from_toon(txt)" = function(d) from_toon(d$txt),
         "from_toon(txt, allow_duplicate_keys = FALSE)" = function(d) from_toon(d$txt, allow_duplicate_keys = FALSE),
         "to_toon(x)" = function(d) to_toon(d$x)),
         if (std_write) list('to_toon(x, format = "standard")' = function(d) to_toon(d$x, format = "standard")),
         if (std_read) list('from_toon(std, format = "standard")' = function(d) from_toon(d$std, format = "standard")))),
  list(name = "nesting depth", unit = "level", n = 15L * steps, per_byte = TRUE,
       make = function(n) {
         x <- deep_list(n)
         list(x = x, txt = text(to_toon(x)), std = if (std_write) text(to_toon(x, format = "standard")))
       },
       calls = c(list(
         "from_toon(txt)" = function(d) from_toon(d$txt),
         "to_toon(x)" = function(d) to_toon(d$x)),
         if (std_write) list('to_toon(x, format = "standard")' = function(d) to_toon(d$x, format = "standard")),
         if (std_read) list('from_toon(std, format = "standard")' = function(d) from_toon(d$std, format = "standard")))),
  list(name = "string length", unit = "byte", n = base(131072) * steps,
       make = function(n) {
         s <- long_string(n)
         df <- data.frame(s = s, stringsAsFactors = FALSE)
         list(x = list(s = s), df = df, txt = text(to_toon(list(s = s))), tab = text(to_toon(df)),
              std = if (std_write) text(to_toon(list(s = s), format = "standard")))
       },
       calls = c(list(
         "from_toon(txt)" = function(d) from_toon(d$txt),
         "from_toon_df(one-cell table)" = function(d) from_toon_df(d$tab),
         "to_toon(list(s = s))" = function(d) to_toon(d$x),
         "write_toon_df(one-cell df, file)" = function(d) write_toon_df(d$df, tmp_out)),
         if (std_write) list('to_toon(list(s = s), format = "standard")' = function(d) to_toon(d$x, format = "standard")),
         if (std_read) list('from_toon(std, format = "standard")' = function(d) from_toon(d$std, format = "standard"))))
)

# The minimum of several runs; warnings (ragged rows) are expected and muffled.
time_call <- function(fun, d) {
  run <- function() {
    t0 <- clock()
    suppressWarnings(fun(d))
    clock() - t0
  }
  first <- run()
  if (first > 1) return(first)
  times <- numeric()
  while (length(times) < 5L || (sum(times) < 0.5 && length(times) < 2000L)) times <- c(times, run())
  min(times)
}

# The bytes a call reads or writes, for the cost per byte.
io_bytes <- function(label, d, value) {
  if (startsWith(label, "to_toon")) return(nchar(text(value), type = "bytes"))
  if (startsWith(label, "write_toon_df") || startsWith(label, "toon_stream_writer")) return(file.size(tmp_out))
  if (grepl("(file", label, fixed = TRUE)) return(file.size(tmp_in))
  src <- if (grepl("(std", label, fixed = TRUE)) d$std else if (grepl("one-cell table", label)) d$tab else d$txt
  nchar(src, type = "bytes")
}

count <- function(n) formatC(n, format = "d", big.mark = ",")

fmt_unit <- function(s) {
  ifelse(s < 1e-6, sprintf("%.1f ns", s * 1e9),
  ifelse(s < 1e-3, sprintf("%.2f us", s * 1e6), sprintf("%.2f ms", s * 1e3)))
}

# Times the given calls of a series at size n; the labels of calls that took
# too long go to `stopped` in the caller.
measure <- function(s, n, labels) {
  d <- s$make(n)
  invisible(gc())
  out <- list()
  for (label in labels) {
    fun <- s$calls[[label]]
    value <- tryCatch(suppressWarnings(fun(d)), error = function(e) e)
    if (inherits(value, "error")) {
      cat(sprintf("  %-22s %-46s n=%-9d error: %s\n", s$name, label, n, conditionMessage(value)))
      next
    }
    bytes <- io_bytes(label, d, value)
    rm(value)
    t <- time_call(fun, d)
    out[[label]] <- data.frame(series = s$name, unit = s$unit, call = label, n = n, bytes = bytes, time = t,
                               per_byte = isTRUE(s$per_byte), stringsAsFactors = FALSE)
    cat(sprintf("  %-22s %-46s n=%-9d %10s  %10s/%s\n", s$name, label, n, fmt_time(t), fmt_unit(t / n), s$unit))
  }
  do.call(rbind, out)
}

judged_cost <- function(r) if (r$per_byte[1]) r$time / r$bytes else r$time / r$n

rows <- list()
cat(sprintf("scaling: scale %s, steps x%s\n", format(opt$scale), paste(steps, collapse = ",x")))
for (s in series) {
  stopped <- character()
  res_s <- NULL
  for (n in s$n) {
    m <- measure(s, n, setdiff(names(s$calls), stopped))
    res_s <- rbind(res_s, m)
    stopped <- union(stopped, setdiff(names(s$calls), m$call[m$time <= opt$max_seconds / 4]))
  }
  # A step that looks superlinear is timed again at both of its sizes, and
  # each point keeps its better time: a spell of other load on the machine
  # should not pass for a slow path.
  for (label in unique(res_s$call)) {
    r <- res_s[res_s$call == label, ]
    cost <- judged_cost(r)
    bad <- which(cost[-1] / cost[-nrow(r)] > 1.5)
    for (k in bad) {
      for (n in r$n[c(k, k + 1)]) {
        if (r$time[r$n == n] > opt$max_seconds / 4) next
        cat("  again: ")
        again <- measure(s, n, label)
        at <- res_s$call == label & res_s$n == n
        if (!is.null(again)) res_s$time[at] <- min(res_s$time[at], again$time)
      }
    }
  }
  rows[[length(rows) + 1L]] <- res_s
}
res <- do.call(rbind, rows)
unlink(c(tmp_in, tmp_out))

# One line per series and call: the cost per unit at each size, its largest
# growth from one size to the next, and the flag.
pivot <- list()
for (key in unique(paste(res$series, res$call, sep = "\r"))) {
  r <- res[paste(res$series, res$call, sep = "\r") == key, ]
  per_unit <- r$time / r$n
  judged <- judged_cost(r)
  growth <- if (nrow(r) > 1) judged[-1] / judged[-nrow(r)] else NA
  worst <- if (all(is.na(growth))) NA else max(growth, na.rm = TRUE)
  cells <- rep("", length(steps))
  cells[seq_len(nrow(r))] <- fmt_unit(per_unit)
  first_bad <- which(growth > 1.5)
  pivot[[length(pivot) + 1L]] <- data.frame(
    series = sprintf("%s, %s to %s", r$series[1], count(r$n[1]), count(max(r$n))),
    call = paste0("`", r$call[1], "`"),
    unit = r$unit[1],
    t(setNames(cells, paste0("x", steps))),
    `largest step growth` = if (is.na(worst)) "" else sprintf("%.2fx%s", worst, if (r$per_byte[1]) " per byte" else ""),
    `last / cheapest` = sprintf("%.2fx", judged[length(judged)] / min(judged)),
    flag = if (length(first_bad)) sprintf("**superlinear** from n = %s", count(r$n[first_bad[1]]))
           else if (nrow(r) < length(steps)) "stopped early" else "",
    check.names = FALSE, stringsAsFactors = FALSE)
}
pivot <- do.call(rbind, pivot)

out <- c(
  "## Scaling", "",
  sprintf("`Rscript bench/scaling.R --out=%s --scale=%s --max_seconds=%s` (%s; load average %s).",
          opt$out, format(opt$scale), format(opt$max_seconds), format(Sys.time(), "%Y-%m-%d %H:%M %Z"),
          load_average()), "",
  paste("Time per unit as each dimension doubles (x1 is the base size; the minimum of several runs).",
        "A step where the cost per unit grows by more than 1.5 times is flagged. For nesting depth the",
        "text itself grows as depth squared (each level adds a line indented one step deeper), so that",
        "series is judged per byte and shows per level. Small sizes carry the fixed cost of the call,",
        "so a cost per unit that falls at first is expected. *last / cheapest* is the cost per unit at",
        "the largest size over the lowest seen: near 1 for a linear path, about 16 or more for a",
        "quadratic one over five doublings; a single flagged step with a low overall figure is more",
        "likely a cache boundary, R's garbage collector or other load on the machine."), "",
  md_table(pivot, c("l", "l", "l", rep("r", length(steps)), "r", "r", "l")),
  if (length(notes)) c("", paste("-", notes))
)
replace_section(opt$out, "## Scaling", out)
cat("\n", paste(out, collapse = "\n"), "\n", sep = "")
