# Helpers shared by generate.R, run.R and scaling.R: argument parsing, the
# sizes behind `--scale`, probes of the package's arguments, and Markdown
# tables. Sourced, never run on its own.

# `--name=value` arguments over defaults; values keep the type of the default.
bench_args <- function(defaults) {
  args <- commandArgs(trailingOnly = TRUE)
  for (a in args) {
    m <- regmatches(a, regexec("^--([a-z_]+)=(.*)$", a))[[1]]
    if (length(m) != 3L || !(m[2] %in% names(defaults))) {
      stop("unknown argument ", a, "; known: ",
           paste0("--", names(defaults), "=", collapse = " "), call. = FALSE)
    }
    d <- defaults[[m[2]]]
    defaults[[m[2]]] <- if (is.numeric(d)) as.numeric(m[3]) else m[3]
  }
  defaults
}

# Every size the suite uses, at scale 1 (the full run) or smaller. The quick
# run is scale 0.1: same shapes, a tenth of the rows.
bench_sizes <- function(scale) {
  s <- function(n) as.integer(pmax(1000, round(n * scale)))
  list(
    rows = s(1e6), records = s(1e5), yaml_records = s(1e4), big_rows = s(2.5e6), chars = s(9e4),
    ragged = s(c(1e4, 3e4, 1e5, 3e5, 1e6))
  )
}

has_arg <- function(fun, arg) arg %in% names(formals(fun))

have <- function(pkg) requireNamespace(pkg, quietly = TRUE)

# Where the script that sourced this file lives, so that the suite runs from
# any working directory.
bench_dir <- function() {
  f <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(f) == 1L) dirname(normalizePath(f)) else normalizePath("bench")
}

mb <- function(bytes) bytes / 2^20

# A data frame as a Markdown table; numbers are formatted by the caller.
md_table <- function(df, align = NULL) {
  df[] <- lapply(df, function(v) { v <- as.character(v); v[is.na(v)] <- ""; v })
  if (is.null(align)) align <- rep("l", ncol(df))
  rule <- ifelse(align == "r", "---:", "---")
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("| ", paste(rule, collapse = " | "), " |"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}

# Times printed with three significant digits, from microseconds to minutes.
fmt_time <- function(s) {
  ifelse(is.na(s), "",
  ifelse(s < 1e-3, sprintf("%.1f us", s * 1e6),
  ifelse(s < 1, sprintf("%.1f ms", s * 1e3), sprintf("%.2f s", s))))
}

# A ratio of times; far below 1 it also says how many times faster.
fmt_ratio <- function(x) {
  ifelse(is.na(x), "", ifelse(x < 0.2, sprintf("%.3fx (%.0fx faster)", x, 1 / x), sprintf("%.2fx", x)))
}

fmt_num <- function(x, digits = 2) ifelse(is.na(x), "", formatC(x, format = "f", digits = digits))

# The 1, 5 and 15 minute load averages: other work on the machine shows in
# the spread of the timings.
load_average <- function() {
  tryCatch(paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " "),
           error = function(e) "unknown")
}

machine_info <- function() {
  cpu <- tryCatch({
    l <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]
    trimws(sub("^[^:]*:", "", l))
  }, error = function(e) NA_character_)
  ram <- tryCatch({
    l <- grep("^MemTotal", readLines("/proc/meminfo"), value = TRUE)
    sprintf("%.1f GB", as.numeric(gsub("[^0-9]", "", l)) / 2^20)
  }, error = function(e) NA_character_)
  os <- tryCatch({
    l <- grep("^PRETTY_NAME=", readLines("/etc/os-release"), value = TRUE)
    gsub('"', "", sub("^PRETTY_NAME=", "", l))
  }, error = function(e) utils::sessionInfo()$running)
  pkgs <- c("wrenfold", "data.table", "readr", "vroom", "jsonlite", "yaml", "bench")
  vers <- vapply(pkgs, function(p) if (have(p)) as.character(utils::packageVersion(p)) else "absent", "")
  c(
    sprintf("- Machine: %s, %d cores, %s RAM; %s (kernel %s)", cpu, parallel::detectCores(), ram,
            os, Sys.info()[["release"]]),
    sprintf("- %s; %s", R.version.string, paste(names(vers), vers, collapse = ", ")),
    sprintf("- Date: %s; load average at the start: %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z"),
            load_average())
  )
}

# Replaces the part of a Markdown file that starts at `marker` (a heading
# line) and runs to the next heading of the same level, or appends it.
replace_section <- function(path, marker, lines) {
  old <- if (file.exists(path)) readLines(path) else character()
  at <- which(old == marker)
  if (length(at) == 0L) {
    writeLines(c(old, if (length(old)) "", lines), path)
    return(invisible())
  }
  level <- sub("^(#+) .*$", "\\1", marker)
  nxt <- which(seq_along(old) > at[1] & startsWith(old, paste0(level, " ")))
  tail_lines <- if (length(nxt)) old[nxt[1]:length(old)] else character()
  writeLines(c(old[seq_len(at[1] - 1)], lines, if (length(tail_lines)) "", tail_lines), path)
}
