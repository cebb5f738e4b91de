# Errors and warnings of the data-frame readers, with their exact texts, and
# the argument checks of the wrappers and the routines.

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon_df <- native_reader(wrenfold::from_toon_df)
read_toon_df <- native_reader(wrenfold::read_toon_df)
toon_stream_rows <- native_reader(wrenfold::toon_stream_rows)

test_that("errors of text reads carry no file", {
  cases <- list(
    list(name = "no array", text = "a: 1\nb: 2", args = list(), error = "No tabular array found"),
    list(name = "key not found", text = "[1]{a}:\n 1", args = list(key = "users"),
         error = "Key not found: users"),
    list(name = "invalid header", text = "users: [3]: 1,2,3", args = list(key = "users"),
         error = at_place("Invalid tabular header", 1, 8, "users: [3]: 1,2,3")),
    list(name = "header without fields", text = "x\n[2]{ , }:\n 1", args = list(),
         error = at_place("Invalid tabular header", 2, 1, "[2]{ , }:")),
    list(name = "short row in error mode", text = "[2]{a,b,c}:\n 1,2,3\n 4,5", args = list(ragged_rows = "error"),
         error = at_place("Row has 2 fields but expected 3", 3, 2, " 4,5")),
    list(name = "long row in error mode", text = "[2]{a,b}:\n 1,2,3", args = list(ragged_rows = "error"),
         error = at_place("Row has 3 fields but expected 2", 2, 2, " 1,2,3")),
    list(name = "expansion over the limit", text = "[]{a,b,c}:\n 1,2,3,4,5", args = list(max_extra_cols = 1),
         error = at_place("max_extra_cols exceeded", 2, 2, " 1,2,3,4,5")),
    list(name = "no expansion allowed", text = "[]{a}:\n 1\n 1,2", args = list(max_extra_cols = 0),
         error = at_place("max_extra_cols exceeded", 3, 2, " 1,2")),
    list(name = "count in error mode", text = "[5]{a}:\n 1\n 2\n 3", args = list(n_mismatch = "error"),
         error = at_place("Declared [5] but observed 3 rows", 1, 2, "[5]{a}:")),
    list(name = "tab in indentation", text = "[1]{a}:\n\t1", args = list(),
         error = at_place("Tab characters not allowed in indentation", 2, 1, "\\t1")),
    list(name = "tab on a comment line", text = "[1]{a}:\n 1\n\t# c", args = list(),
         error = at_place("Tab characters not allowed in indentation", 3, 1, "\\t# c"))
  )
  for (case in cases) {
    got <- error_text(do.call(from_toon_df, c(list(case$text), case$args)))
    expect_identical(got, case$error, label = case$name)
  }
  # Without strict a tab is indentation like a space.
  expect_identical(from_toon_df("[1]{a}:\n\t1", strict = FALSE), data.frame(a = 1L))
})

test_that("errors of file reads carry the path, the tab error included", {
  path <- toon_file("[5]{a}:", " 1")
  expect_identical(error_text(read_toon_df(path, n_mismatch = "error")),
                   at_place("Declared [5] but observed 1 rows", 1, 2, "[5]{a}:", file = path))
  path <- toon_file("[1]{a}:", "\t1")
  expect_identical(error_text(read_toon_df(path)),
                   at_place("Tab characters not allowed in indentation", 2, 1, "\\t1", file = path))
  missing <- file.path(tempdir(), "no-such-file.toon")
  expect_identical(
    error_text(routine("C_read_toon_df", missing, NULL, TRUE, TRUE, TRUE, TRUE, NULL, "expand_warn", "warn", Inf)),
    paste0("Cannot open file: ", missing, "\n  File: ", missing))
  expect_identical(error_text(read_toon_df(missing)), paste0("`file` does not exist: ", missing))
})

test_that("warnings have their exact texts, in order, and only their messages", {
  cases <- list(
    list(name = "count", text = "[5]{a}:\n 1\n 2\n 3",
         warnings = "Declared [5] but observed 3 rows; using observed.", rows = 3L),
    list(name = "short rows", text = "[2]{a,b,c}:\n 1,2,3\n 4,5",
         warnings = "Tabular rows had inconsistent field counts (min=2, max=3). missing values filled with NA.",
         rows = 2L),
    list(name = "expansion", text = "[2]{a,b}:\n 1,2\n 3,4,5",
         warnings = paste("Tabular rows had inconsistent field counts (min=2, max=3).",
                          "Schema expanded to 3 columns; missing values filled with NA."), rows = 2L),
    list(name = "both, count first", text = "[4]{a,b}:\n 1\n 2,3,4",
         warnings = c("Declared [4] but observed 2 rows; using observed.",
                      paste("Tabular rows had inconsistent field counts (min=1, max=3).",
                            "Schema expanded to 3 columns; missing values filled with NA.")), rows = 2L),
    list(name = "zero declared", text = "[0]{a}:\n 1\n 2", warnings = character(), rows = 2L),
    list(name = "no count", text = "[]{a}:\n 1", warnings = character(), rows = 1L),
    list(name = "declared, no rows", text = "[2]{a}:", warnings = "Declared [2] but observed 0 rows; using observed.",
         rows = 0L)
  )
  for (case in cases) {
    got <- warning_texts(df <- from_toon_df(case$text))
    expect_identical(got, case$warnings, label = case$name)
    expect_identical(nrow(df), case$rows, label = case$name)
    expect_identical(warning_texts(from_toon_df(case$text, warn = FALSE)), character(), label = case$name)
  }
  df <- suppressWarnings(from_toon_df("[2]{a,b}:\n 1,2\n 3,4,5"))
  expect_identical(df, data.frame(a = c(1L, 3L), b = c(2L, 4L), V3 = c(NA, 5L)))
})

test_that("rows wider than the header become columns in every layout", {
  # Wide enough that the columns outgrow every first reservation; rows that
  # widen the table one cell at a time move the columns each time.
  n <- 5000L
  wide_native <- paste(seq_len(n), collapse = ", ")
  wide_standard <- paste(seq_len(n), collapse = ",")
  cases <- list(
    list(name = "native, one row", text = paste0("[1]{a}:\n  ", wide_native, "\n"), args = list(),
         rows = 1L, min = n),
    list(name = "native, the row at the end without a line feed", text = paste0("[1]{a}:\n  ", wide_native),
         args = list(), rows = 1L, min = n),
    list(name = "native, after a short row", text = paste0("[2]{a}:\n  0\n  ", wide_native, "\n"),
         args = list(format = "native"), rows = 2L, min = 1L),
    list(name = "TOON 4.0 lenient", text = paste0("[1]{a}:\n  ", wide_standard, "\n"),
         args = list(format = "standard", strict = FALSE), rows = 1L, min = n),
    list(name = "keyed TOON 4.0 lenient", text = paste0("t[1]{a}:\n  ", wide_standard, "\n"),
         args = list(strict = FALSE, format = "auto"), rows = 1L, min = n)
  )
  for (case in cases) {
    got <- warning_texts(df <- do.call(from_toon_df, c(list(case$text), case$args)))
    expect_identical(dim(df), c(case$rows, n), label = case$name)
    expect_identical(names(df), c("a", paste0("V", 2:n)), label = case$name)
    expect_identical(unname(unlist(df[case$rows, ])), seq_len(n), label = case$name)
    if (case$rows == 2L) expect_true(all(is.na(unlist(df[1L, -1L]))), label = case$name)
    # Rows all of one width are no ragged rows, however many columns they add.
    want <- if (case$min == n) character() else {
      paste0("Tabular rows had inconsistent field counts (min=", case$min, ", max=", n,
             "). Schema expanded to ", n, " columns; missing values filled with NA.")
    }
    expect_identical(got, want, label = case$name)
  }
  growing <- c("[]{a}:", vapply(seq_len(300L), function(i) paste0("  ", paste(seq_len(i), collapse = ", ")), ""))
  df <- suppressWarnings(from_toon_df(growing))
  expect_identical(dim(df), c(300L, 300L))
  expect_identical(df[[300L]], c(rep(NA, 299L), 300L))
  expect_identical(df[[2L]], c(NA, rep(2L, 299L)))
})

test_that("warnings come only after a successful read", {
  expect_identical(warning_texts(error_text(from_toon_df("[5]{a}:\n 1\n\t2"))), character())
})

test_that("max_extra_cols: infinite, NaN or negative is no limit, others truncate", {
  text <- "[]{a}:\n 1,2,3"
  for (limit in list(Inf, 1e20, 2^64, 2, 2.9, 1e6)) {
    expect_identical(ncol(suppressWarnings(from_toon_df(text, max_extra_cols = limit))), 3L,
                     label = format(limit))
  }
  for (limit in list(0, 1, 1.9)) {
    expect_identical(error_text(from_toon_df(text, max_extra_cols = limit)),
                     at_place("max_extra_cols exceeded", 2, 2, " 1,2,3"), label = format(limit))
  }
  for (limit in list(NaN, NA_real_, -1, -Inf)) {
    expect_identical(ncol(df_routine(text, max_extra_cols = limit, collect_warnings = FALSE)), 3L,
                     label = format(limit))
  }
})

test_that("the routine refuses col_types it cannot read as a named character vector", {
  msg <- "invalid 'col_types' argument: expected a named character vector"
  for (bad in list("integer", c(a = 1), list(a = "integer"), c(TRUE, FALSE))) {
    expect_identical(error_text(df_routine("[1]{a}:\n 1", col_types = bad)), msg, label = deparse(bad))
  }
})

test_that("the routines refuse arguments of the wrong shape", {
  expect_identical(error_text(df_routine(character())), "invalid 'text' argument")
  expect_identical(error_text(df_routine(1)), "invalid 'text' argument")
  expect_identical(error_text(df_routine("[]{a}:", ragged_rows = NULL)), "invalid 'ragged_rows' argument")
  expect_identical(error_text(df_routine("[]{a}:", key = 1L)), "invalid 'key' argument")
  expect_identical(
    error_text(routine("C_read_toon_df", character(), NULL, TRUE, TRUE, TRUE, TRUE, NULL, "expand_warn", "warn", Inf)),
    "invalid 'path' argument")
})

test_that("the wrappers check their arguments in R", {
  text <- "[1]{a}:\n 1"
  cases <- list(
    # The accepted types grew with factor, Date, POSIXct and skip, and a
    # single unnamed string is now a string of column letters.
    list(args = list(col_types = c(a = "numeric")),
         error = paste0("`col_types` holds unknown type \"numeric\" for column `a`; accepted types are ",
                        "\"logical\", \"integer\", \"double\", \"character\", \"factor\", \"Date\", ",
                        "\"POSIXct\", \"skip\"")),
    list(args = list(col_types = c(a = "Integer")), error = "unknown type \"Integer\""),
    list(args = list(col_types = "integer"),
         error = "`col_types` holds unknown letter \"t\" at position 3; accepted letters are c i d n l f D T ? _ -"),
    list(args = list(col_types = c("i", "d")), error = "`col_types` must be a named character vector"),
    list(args = list(col_types = list(a = "integer")), error = "`col_types` must be a named character vector"),
    list(args = list(ragged_rows = "ignore"), error = '`ragged_rows` must be one of "expand_warn", "error", not "ignore"'),
    list(args = list(n_mismatch = "stop"), error = '`n_mismatch` must be one of "warn", "error", not "stop"'),
    list(args = list(max_extra_cols = NA), error = "`max_extra_cols` must be a single non-negative number"),
    list(args = list(max_extra_cols = -1), error = "`max_extra_cols` must be a single non-negative number"),
    list(args = list(key = 1), error = "`key` must be a single string"),
    list(args = list(key = c("a", "b")), error = "`key` must be a single string"),
    list(args = list(warn = NA), error = "`warn` must be TRUE or FALSE"),
    list(args = list(strict = "yes"), error = "`strict` must be TRUE or FALSE")
  )
  for (case in cases) {
    expect_error(do.call(from_toon_df, c(list(text), case$args)), case$error, fixed = TRUE,
                 label = deparse(case$args))
  }
  expect_error(from_toon_df(NA_character_), "`x` must be a character vector without NA or a raw vector")
  expect_error(from_toon_df(1), "`x` must be a character vector")
  expect_error(read_toon_df(tempdir()), "`file` is a directory")
})

test_that("a failed read leaves no file open, under warn = 2 too", {
  bad <- toon_file("[2]{a}:", " 1", "\t2")
  counted <- toon_file("[5]{a}:", " 1")
  before <- open_fds()
  for (i in 1:20) {
    expect_identical(error_text(read_toon_df(bad)),
                     at_place("Tab characters not allowed in indentation", 3, 1, "\\t2", file = bad))
    expect_identical(error_text(read_toon_df(counted, n_mismatch = "error")),
                     at_place("Declared [5] but observed 1 rows", 1, 2, "[5]{a}:", file = counted))
  }
  old <- options(warn = 2)
  on.exit(options(old))
  for (i in 1:20) {
    expect_match(error_text(read_toon_df(counted)), "Declared [5] but observed 1 rows; using observed.",
                 fixed = TRUE)
  }
  options(old)
  expect_identical(open_fds(), before)
})
