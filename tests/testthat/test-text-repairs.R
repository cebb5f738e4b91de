# R strings hold neither NUL bytes nor bytes that are not UTF-8. Every reader
# refuses such text in strict mode with its line and column, and otherwise
# drops NULs, turns every other bad byte or escape into U+FFFD and warns once
# naming the first line: no string comes back cut short or unusable.

fixture <- function(name) test_path("fixtures", name)

# Every string of a value, names included.
all_strings <- function(x) {
  if (is.data.frame(x)) x <- c(as.list(x), list(names(x)))
  if (is.list(x)) return(c(names(x), unlist(lapply(x, all_strings), use.names = FALSE)))
  if (is.character(x)) return(x)
  character()
}
# The value of `code` and the messages of the warnings it raised.
with_warnings <- function(code) {
  w <- character()
  value <- withCallingHandlers(code, warning = function(c) {
    w <<- c(w, conditionMessage(c))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = w)
}

usable <- function(x) {
  s <- all_strings(x)
  all(validUTF8(s)) && !anyNA(nchar(s, allowNA = TRUE))
}

test_that("every reader refuses NUL bytes and bad UTF-8 in strict mode, with line and column", {
  cases <- list(
    list(name = "NUL in a native value", file = "nul-byte-in-value.toon", line = 1, column = 5, what = "NUL byte"),
    list(name = "latin1 byte in a value", file = "latin1-byte-in-value.toon", line = 2, column = 10, what = "Invalid UTF-8"),
    list(name = "latin1 byte in a cell", file = "latin1-byte-in-cell.toon", line = 3, column = 8, what = "Invalid UTF-8"),
    list(name = "NUL in a field name", file = "nul-byte-in-field-name.toon", line = 1, column = 10, what = "NUL byte")
  )
  readers <- list(
    read_native = function(f) read_toon(f, format = "native"),
    read_standard = function(f) read_toon(f, format = "standard"),
    read_auto = function(f) read_toon(f, format = "auto"),
    from_raw = function(f) from_toon(readBin(f, "raw", 1000), format = "native"),
    info = function(f) toon_info(f, format = "native"),
    format = function(f) format_toon(f, is_file = TRUE, format = "native")
  )
  table_readers <- list(
    read_df_native = function(f) read_toon_df(f, format = "native"),
    read_df_standard = function(f) read_toon_df(f, format = "standard"),
    from_df = function(f) from_toon_df(readBin(f, "raw", 1000), format = "native"),
    stream = function(f) toon_stream_rows(f, identity, format = "native", progress = FALSE)
  )
  for (case in cases) {
    tabular <- startsWith(readLines(fixture(case$file), 1, warn = FALSE, skipNul = TRUE), "[")
    use <- if (tabular) c(readers, table_readers) else readers
    for (r in names(use)) {
      label <- paste(case$name, r)
      e <- tryCatch(use[[r]](fixture(case$file)), error = identity)
      expect_s3_class(e, "wrenfold_parse_error")
      expect_match(conditionMessage(e), case$what, fixed = TRUE, label = label)
      expect_match(conditionMessage(e), sprintf("line %d, column %d", case$line, case$column),
                   fixed = TRUE, label = label)
    }
    v <- validate_toon(fixture(case$file), is_file = TRUE, format = "native")
    expect_false(v, label = case$name)
    expect_identical(attr(v, "error")$line, as.integer(case$line), label = case$name)
  }
})

test_that("non-strict reading repairs the text, says so once, and names the first line", {
  cases <- list(
    list(name = "NUL dropped", file = "nul-byte-in-value.toon", line = 1, warn = "NUL characters dropped",
         want = list(k = "ab", n = 1L)),
    list(name = "bad byte replaced", file = "latin1-byte-in-value.toon", line = 2,
         warn = "bytes or escapes that are not UTF-8 replaced by U\\+FFFD", want = list(id = 1L, name = "caf\ufffd"))
  )
  for (case in cases) {
    for (format in c("native", "auto")) {
      label <- paste(case$name, format)
      got <- with_warnings(read_toon(fixture(case$file), strict = FALSE, format = format))
      expect_identical(got$value, case$want, label = label)
      expect_length(got$warnings, 1L)
      expect_match(got$warnings, paste0("^Line ", case$line, " of .*: ", case$warn), label = label)
    }
  }
  # The tabular readers, the row streamer and the preview too.
  f <- fixture("latin1-byte-in-cell.toon")
  want <- data.frame(id = 1:2, name = c("ok", "caf\ufffd"))
  expect_warning(got <- read_toon_df(f, strict = FALSE, format = "native"), "Line 3 of")
  expect_identical(got, want)
  expect_warning(got <- from_toon_df(readBin(f, "raw", 100), strict = FALSE, format = "standard"), "Line 3:")
  expect_identical(got, want)
  seen <- NULL
  expect_warning(toon_stream_rows(f, function(df) seen <<- df, strict = FALSE, format = "native",
                                  progress = FALSE), "Line 3 of")
  expect_identical(seen, want)
  expect_warning(peek <- toon_peek(f, format = "native"), "Line 3 of")
  expect_true(usable(peek))
  expect_warning(got <- from_toon_df(readBin(fixture("nul-byte-in-field-name.toon"), "raw", 100),
                                     strict = FALSE, format = "native"), "Line 1: NUL characters dropped")
  expect_identical(names(got), c("id", "name"))
})

test_that("escapes of NUL and of lone surrogates are refused, or repaired; pairs are one character", {
  cases <- list(
    list(name = "native value NUL", text = "a: \"x\\u0000y\"\n", format = "native", loose = list(a = "xy"),
         line = 1, did = "NUL characters dropped"),
    list(name = "native value surrogate", text = "a: \"\\ud83d\"\n", format = "native", loose = list(a = "\ufffd"),
         line = 1, did = "bytes or escapes that are not UTF-8 replaced by U\\+FFFD"),
    list(name = "native key NUL", text = "b: 0\n\"k\\u0000z\": 1\n", format = "native",
         loose = list(b = 0L, kz = 1L), line = 2, did = "NUL characters dropped"),
    list(name = "native item", text = "[1]:\n  - \"\\udc00!\"\n", format = "native", loose = "\ufffd!",
         line = 2, did = "bytes or escapes that are not UTF-8 replaced by U\\+FFFD"),
    list(name = "TOON 4.0 keys", text = "\"k\\u0000z\": 1\n\"k\\u0000y\": 2\n", format = "standard",
         loose = list(kz = 1L, ky = 2L), line = 1, did = "NUL characters dropped"),
    list(name = "TOON 4.0 value", text = "a: \"\\ud83d\"\n", format = "standard", loose = list(a = "\ufffd"),
         line = 1, did = "bytes or escapes that are not UTF-8 replaced by U\\+FFFD"),
    list(name = "TOON 4.0 cell", text = "[1]{a}:\n  \"x\\u0000\"\n", format = "standard",
         loose = data.frame(a = "x"), line = 2, did = "NUL characters dropped")
  )
  for (case in cases) {
    expect_error(from_toon(case$text, format = case$format), class = "wrenfold_parse_error", label = case$name)
    got <- with_warnings(from_toon(case$text, format = case$format, strict = FALSE))
    expect_identical(got$value, case$loose, label = case$name)
    expect_true(usable(got$value), label = case$name)
    expect_true(any(grepl(paste0("^Line ", case$line, ": ", case$did), got$warnings)), label = case$name)
  }
  # A pair of surrogate escapes is one character (TOON 4.0 writes such
  # characters as they are and refuses the escapes).
  expect_identical(from_toon("a: \"\\ud83d\\ude00\"\n", format = "native"), list(a = "\U0001F600"))
  # Native table cells as well, in every table reader.
  text <- "[2]{a}:\n  \"ok\"\n  \"x\\u0000y\"\n"
  expect_error(from_toon_df(text, format = "native"), "line 3, column 5", class = "wrenfold_parse_error")
  expect_warning(got <- from_toon_df(text, format = "native", strict = FALSE), "Line 3: NUL")
  expect_identical(got, data.frame(a = c("ok", "xy")))
  expect_error(from_toon(text, format = "native"), "NUL or lone surrogate", class = "wrenfold_parse_error")
})
