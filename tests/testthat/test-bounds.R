# Input bounds its own cost and says what is wrong with it: lines have a
# maximum length, ragged rows cannot make a small file a huge frame, cut or
# padded compressed files, lone CR line ends, oversized counts and tables
# whose stream writer never finished are named for what they are.

fixture <- function(name) test_path("fixtures", name)

test_that("a line longer than wrenfold.max_line_bytes is an error in every reader", {
  f <- withr_tempfile()
  writeLines(c("[2]{a}:", paste0("  \"", strrep("x", 200), "\""), "  \"y\""), f)
  readers <- list(
    read_toon = function() read_toon(f, format = "native"),
    from_toon = function() from_toon(readBin(f, "raw", 1000), format = "standard"),
    format_toon = function() format_toon(f, is_file = TRUE, format = "native"),
    toon_info = function() toon_info(f, format = "native"),
    toon_peek = function() toon_peek(f, format = "native"),
    read_toon_df = function() read_toon_df(f, format = "native"),
    from_toon_df = function() from_toon_df(readLines(f), format = "auto"),
    toon_stream_rows = function() toon_stream_rows(f, identity, progress = FALSE, format = "native"),
    connection = function() read_toon_df(file(f), format = "standard")
  )
  old <- options(wrenfold.max_line_bytes = 100)
  on.exit(options(old), add = TRUE)
  for (name in names(readers)) {
    expect_error(readers[[name]](), "Line 2 is longer than 100 bytes.*wrenfold.max_line_bytes",
                 class = "wrenfold_parse_error", label = name)
  }
  v <- validate_toon(f, is_file = TRUE, format = "native")
  expect_false(v)
  expect_identical(attr(v, "error")$line, 2L)
  options(wrenfold.max_line_bytes = 1000)
  expect_identical(nrow(read_toon_df(f, format = "native")), 2L)
  options(wrenfold.max_line_bytes = Inf)
  expect_identical(nrow(read_toon_df(f, format = "native")), 2L)
  for (bad in list(0, -1, NA_real_, "100", c(1, 2))) {
    options(wrenfold.max_line_bytes = bad)
    expect_error(toon_info(f, format = "native"), "wrenfold.max_line_bytes", class = "wrenfold_argument_error")
  }
})

test_that("a compressed stream of zeros with no line feed stops at the limit, not at the end", {
  f <- withr_tempfile(".toon.gz")
  con <- gzfile(f, "wb")
  zeros <- strrep("0", 1e6)
  for (i in 1:20) writeChar(zeros, con, eos = NULL)
  close(con)
  expect_lt(file.size(f), 1e6)
  old <- options(wrenfold.max_line_bytes = 2^20)
  on.exit(options(old), add = TRUE)
  for (reader in list(function() toon_info(f, format = "native"), function() toon_peek(f, format = "native"),
                      function() validate_toon(f, is_file = TRUE, format = "native"))) {
    got <- tryCatch(reader(), error = identity)
    message <- if (inherits(got, "error")) conditionMessage(got) else attr(got, "error")$message
    expect_match(message, "Line 1 is longer than 1048576 bytes")
  }
  if (file.exists("/dev/zero") && .Platform$OS.type == "unix") {
    expect_error(toon_info("/dev/zero", format = "native"), "Line 1 is longer than 1048576 bytes", class = "wrenfold_parse_error")
  }
})

test_that("ragged rows may not make a small input a huge frame unless asked to", {
  n <- 1100L
  text <- c(sprintf("[%d]{a}:", n + 1L), paste0("  ", paste(rep("1", n), collapse = ",")), rep("  1", n))
  f <- withr_tempfile()
  writeLines(text, f)
  readers <- list(
    read_toon_df = function(...) read_toon_df(f, format = "native", ...),
    from_toon_df = function(...) from_toon_df(text, format = "standard", strict = FALSE, ...),
    toon_stream_rows = function(...) toon_stream_rows(f, function(df) NULL, batch_size = 5000L,
                                                      progress = FALSE, format = "native", ...)
  )
  for (name in names(readers)) {
    expect_error(readers[[name]](), "more than 64 cells made up for each cell read.*`max_extra_cols`",
                 class = "wrenfold_parse_error", label = name)
  }
  # Asking for the columns lifts the bound.
  got <- suppressWarnings(read_toon_df(f, format = "native", max_extra_cols = 2000))
  expect_identical(dim(got), c(n + 1L, n))
  expect_identical(sum(is.na(got)), n * (n - 1L))
  # Ragged files in proportion to their cells read as before.
  few <- c("[3]{a,b}:", "  1,2,3", "  4", "  5,6")
  expect_warning(got <- from_toon_df(few, format = "native"), "inconsistent field counts")
  expect_identical(dim(got), c(3L, 3L))
})

test_that("a file named as compressed but cut below its signature is a truncated stream", {
  expect_error(read_toon(fixture("truncated-bzip2-3-bytes.bz2"), format = "native"), "Truncated bzip2 stream",
               class = "wrenfold_parse_error")
  v <- validate_toon(fixture("truncated-bzip2-3-bytes.bz2"), is_file = TRUE, format = "native")
  expect_false(v)
  expect_match(attr(v, "error")$message, "Truncated bzip2 stream")
  whole <- withr_tempfile()
  write_toon(list(a = 1L, b = "text"), whole, format = "native")
  for (ext in c("gz", "bz2", "xz", "zst")) {
    full <- withr_tempfile(paste0(".toon.", ext))
    write_toon(list(a = 1L, b = "text"), full, format = "native")
    for (keep in c(0L, 2L)) {
      cut <- withr_tempfile(paste0(".toon.", ext))
      writeBin(readBin(full, "raw", keep), cut)
      expect_error(read_toon(cut, format = "native"), "Truncated", class = "wrenfold_parse_error",
                   label = paste(ext, keep))
      expect_error(read_toon_df(cut, format = "native"), "Truncated", class = "wrenfold_parse_error", label = paste(ext, keep))
    }
    # Data after the end of the stream is not a damaged stream.
    extra <- withr_tempfile(paste0(".toon.", ext))
    writeBin(c(readBin(full, "raw", 1e4), charToRaw("not compressed\n")), extra)
    expect_error(read_toon(extra, format = "native"), "Trailing data after the end of the", fixed = TRUE,
                 class = "wrenfold_parse_error", label = ext)
    # Two whole members one after the other are one text.
    two <- withr_tempfile(paste0(".toon.", ext))
    writeBin(c(readBin(full, "raw", 1e4), readBin(full, "raw", 1e4)), two)
    expect_identical(toon_peek(two, format = "native")$preview, rep(c("a: 1", "b: \"text\""), 2))
  }
  expect_error(read_toon(fixture("xz-trailing-garbage.xz"), format = "native"), "Trailing data after the end of the xz stream",
               class = "wrenfold_parse_error")
  # Zero bytes after an xz stream are its padding.
  padded <- withr_tempfile(".toon.xz")
  writeBin(c(readBin(fixture("xz-trailing-garbage.xz"), "raw", 64), as.raw(rep(0, 8))), padded)
  expect_identical(read_toon(padded, format = "native"), list(a = 1L))
})

test_that("a table with lone CR line ends says that it has no line feeds", {
  f <- fixture("lone-cr-line-ends.toon")
  expect_warning(got <- read_toon_df(f, format = "native", strict = FALSE),
                 "observed 0 rows; using observed. The input has no line feed")
  expect_identical(nrow(got), 0L)
  expect_error(read_toon_df(f, format = "native", n_mismatch = "error"), "has no line feed",
               class = "wrenfold_parse_error")
})

test_that("an overflowing count is reported as too large, not as the largest count", {
  text <- "[18446744073709551616]{a}:\n  1\n"
  expect_error(from_toon_df(text, format = "standard"), "Declared a count too large to hold",
               class = "wrenfold_parse_error")
  expect_error(from_toon("a[18446744073709551616]: 1\n", format = "standard"), "too large")
})

test_that("a table whose stream writer never filled in its count is refused, or read with a warning", {
  f <- fixture("unfinished-stream-count.toon")
  want <- data.frame(id = 1:2, name = c("a", "b"))
  records <- list(list(id = 1L, name = "a"), list(id = 2L, name = "b"))
  readers <- list(
    read_toon_df = function(...) read_toon_df(f, format = "native", ...),
    from_toon_df = function(...) from_toon_df(readLines(f), format = "native", ...),
    toon_stream_rows = function(...) {
      got <- NULL
      toon_stream_rows(f, function(df) got <<- rbind(got, df), progress = FALSE, format = "native", ...)
      got
    },
    read_toon = function(...) read_toon(f, format = "native", ...),
    from_toon = function(...) from_toon(readLines(f), format = "native", ...)
  )
  for (name in names(readers)) {
    expect_error(readers[[name]](), "Table whose writer did not finish.*line 1, column 2",
                 class = "wrenfold_parse_error", label = name)
    expect_warning(got <- readers[[name]](strict = FALSE), "writer did not finish.*the rows present are read",
                   label = name)
    expect_identical(got, if (is.data.frame(got)) want else records, label = name)
  }
  expect_false(validate_toon(f, is_file = TRUE, format = "native"))
  # A closed stream of no rows has the same count and is an empty table.
  empty <- withr_tempfile()
  w <- toon_stream_writer(empty, c("a", "b"), format = "native", progress = FALSE)
  toon_stream_write(w, data.frame(a = integer(), b = character()))
  close(w)
  expect_identical(dim(read_toon_df(empty, format = "native")), c(0L, 2L))
  # A filled-in padded count is an ordinary count.
  done <- withr_tempfile()
  w <- toon_stream_writer(done, c("a"), format = "native", progress = FALSE)
  toon_stream_write(w, data.frame(a = 1:3))
  close(w)
  expect_identical(read_toon_df(done, format = "native"), data.frame(a = 1:3))
})
