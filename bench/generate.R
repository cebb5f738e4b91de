# Deterministic benchmark data: one table of 1,000,000 rows and 8 mixed columns
# in four forms (the package's tabular layout, a compact tabular variant, CSV,
# JSON records) and one nested document of 100,000 records (TOON, JSON, YAML).
#
#   Rscript bench/generate.R [out_dir] [rows] [records]
#
# Needs data.table, jsonlite and yaml. Files are rewritten only when missing.

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args) >= 1) args[[1]] else file.path("bench", "data")
n_rows <- if (length(args) >= 2) as.integer(args[[2]]) else 1000000L
n_records <- if (length(args) >= 3) as.integer(args[[3]]) else 100000L
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

suppressPackageStartupMessages({
  library(wrenfold)
  library(data.table)
})

make_table <- function(n) {
  set.seed(20261215)
  words <- c("alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
             "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi")
  # About one value in ten needs quoting or escaping in some format: a comma,
  # a double quote, a backslash, a hash, or leading blanks; some are UTF-8.
  special <- c("a, b", "say \"hi\"", "back\\slash", "x # y", "  lead", "caf\u00e9",
               "na\u00efve", "\u00fcber, alles", "tab\there", "\u65e5\u672c")
  pick <- function(n) {
    v <- paste0(sample(words, n, TRUE), sample(0:999, n, TRUE))
    s <- runif(n) < 0.10
    v[s] <- sample(special, sum(s), TRUE)
    v
  }
  with_na <- function(v, rate = 0.02) {
    v[runif(length(v)) < rate] <- NA
    v
  }
  data.frame(
    id = seq_len(n),
    name = with_na(pick(n)),
    city = with_na(pick(n)),
    price = with_na(round(runif(n, 0, 10000), 2)),
    active = with_na(runif(n) < 0.5),
    visits = with_na(as.integer(floor(rexp(n, 1 / 20)))),
    score = with_na(rnorm(n) * 1000),
    day = with_na(as.integer(sample(0:20000, n, TRUE))),
    stringsAsFactors = FALSE
  )
}

# The compact variant: rows start at column 0, cells are joined by bare
# commas, and strings are quoted only when they must be.
write_compact <- function(df, path) {
  cell <- function(v) {
    if (is.character(v)) {
      needs <- !is.na(v) & (grepl("[,\"\\\\#\t\n\r]|^\\s|\\s$", v) |
                              grepl("^(true|false|null|-?[0-9.].*)$", v) | !nzchar(v))
      esc <- gsub("\\\\", "\\\\\\\\", v)
      esc <- gsub("\"", "\\\\\"", esc)
      esc <- gsub("\t", "\\\\t", esc)
      out <- ifelse(needs, paste0("\"", esc, "\""), v)
    } else if (is.logical(v)) {
      out <- ifelse(v, "true", "false")
    } else if (is.double(v)) {
      out <- formatC(v, digits = 17, format = "g")
      out <- sub("^ +", "", out)
    } else {
      out <- as.character(v)
    }
    out[is.na(v)] <- "null"
    out
  }
  cells <- lapply(df, cell)
  rows <- do.call(paste, c(cells, sep = ","))
  con <- file(path, "wb")
  on.exit(close(con))
  writeLines(sprintf("[%d]{%s}:", nrow(df), paste(names(df), collapse = ",")), con, sep = "\n", useBytes = TRUE)
  writeLines(enc2utf8(rows), con, sep = "\n", useBytes = TRUE)
}

make_nested <- function(n) {
  set.seed(7)
  lapply(seq_len(n), function(i) {
    list(id = i, name = paste0("user", i), score = round(runif(1) * 100, 3),
         tags = c(sample(c("red", "green", "blue", "cyan"), 1), paste0("t", i %% 97)))
  })
}

# The nested records as a TOON list of objects: each item is a dash alone on
# its line with the record's keys indented below it, so that reading it back
# gives the same structure as the JSON.
write_nested_toon <- function(records, path) {
  id <- vapply(records, `[[`, 0L, "id")
  name <- vapply(records, `[[`, "", "name")
  score <- vapply(records, `[[`, 0, "score")
  tag1 <- vapply(records, function(r) r$tags[[1]], "")
  tag2 <- vapply(records, function(r) r$tags[[2]], "")
  num <- sub("^ +", "", formatC(score, digits = 17, format = "g"))
  num <- ifelse(grepl("[.e]", num), num, paste0(num, ".0"))
  items <- sprintf("  - \n    id: %d\n    name: \"%s\"\n    score: %s\n    tags: [2]:\n      - \"%s\"\n      - \"%s\"",
                   id, name, num, tag1, tag2)
  con <- file(path, "wb")
  on.exit(close(con))
  writeLines(c(sprintf("[%d]:", length(records)), items), con, sep = "\n")
}

paths <- list(
  toon = file.path(out_dir, "table.toon"),
  compact = file.path(out_dir, "table-compact.toon"),
  csv = file.path(out_dir, "table.csv"),
  json = file.path(out_dir, "table.json"),
  nested_toon = file.path(out_dir, "nested.toon"),
  nested_json = file.path(out_dir, "nested.json"),
  nested_yaml = file.path(out_dir, "nested.yaml")
)

if (!all(file.exists(unlist(paths[c("toon", "compact", "csv", "json")])))) {
  df <- make_table(n_rows)
  saveRDS(df, file.path(out_dir, "table.rds"))
  write_toon_df(df, paths$toon, strict = FALSE)
  write_compact(df, paths$compact)
  fwrite(df, paths$csv, nThread = 1)
  jsonlite::write_json(df, paths$json, dataframe = "rows", na = "null", digits = NA)
  message("table written: ", n_rows, " rows")
}
if (!all(file.exists(unlist(paths[c("nested_toon", "nested_json", "nested_yaml")])))) {
  nested <- make_nested(n_records)
  saveRDS(nested, file.path(out_dir, "nested.rds"))
  write_nested_toon(nested, paths$nested_toon)
  writeLines(jsonlite::toJSON(nested, auto_unbox = TRUE, digits = NA), paths$nested_json, useBytes = TRUE)
  writeLines(yaml::as.yaml(nested), paths$nested_yaml, useBytes = TRUE)
  message("nested document written: ", n_records, " records")
}
invisible(lapply(paths, function(p) message(sprintf("%-32s %8.1f MB", p, file.size(p) / 1e6))))
