# Connections and URLs: every reader reads what it reads from a path; every
# writer writes what it writes to a path; a connection that was not open is
# opened and closed again, one that was open is left open; failures name the
# connection.

doc_df <- data.frame(id = 1:3, name = c("a", "b \u00e9", NA), x = c(0.5, NA, 2))

# A file holding `text`, and the same bytes as a fresh raw connection.
doc_file <- function(text, ext = ".toon", env = parent.frame()) {
  path <- withr_tempfile(ext, env = env)
  writeBin(charToRaw(text), path)
  path
}

# Each reader as a function of its input, with the arguments that matter.
readers <- list(
  read_toon = function(input) read_toon(input),
  read_toon_df = function(input) read_toon_df(input),
  toon_info = function(input) toon_info(input),
  toon_peek = function(input) toon_peek(input, 2L),
  validate_toon = function(input) validate_toon(input, is_file = TRUE),
  format_toon = function(input) format_toon(input, is_file = TRUE),
  toon_stream_rows = function(input) {
    batches <- list()
    toon_stream_rows(input, function(b) batches[[length(batches) + 1L]] <<- b, batch_size = 2L)
    batches
  }
)

test_that("every reader reads a connection as it reads the path", {
  text <- text_of(to_toon(doc_df, strict = FALSE))
  path <- doc_file(text)
  packed <- withr_tempfile(".toon.gz")
  write_toon_df(doc_df, packed, strict = FALSE)
  inputs <- list(
    rawConnection = function() rawConnection(charToRaw(text)),
    `rawConnection of gzip bytes` = function() rawConnection(readBin(packed, "raw", 1e6)),
    `file, not open` = function() file(path),
    `gzfile, not open` = function() gzfile(packed),
    `file of a .gz opened binary` = function() file(packed, "rb"),
    `textConnection (text mode)` = function() textConnection(strsplit(text, "\n")[[1]]),
    `file opened in text mode` = function() file(path, "r"))
  for (reader in names(readers)) {
    expected <- readers[[reader]](path)
    for (input in names(inputs)) {
      con <- inputs[[input]]()
      was_open <- isOpen(con)
      got <- readers[[reader]](con)
      expect_identical(got, expected, label = paste(reader, "from", input))
      # Left open when it came open; closed (destroyed) when it did not.
      still_valid <- tryCatch(isOpen(con), error = function(e) NA)
      expect_identical(still_valid, if (was_open) TRUE else NA, label = paste(reader, "from", input))
      if (was_open) close(con)
    }
  }
})

test_that("an open connection is read from where it stands", {
  path <- doc_file("skip me\nname: x\n")
  con <- file(path, "rb")
  on.exit(close(con))
  readBin(con, "raw", 8L)
  expect_identical(read_toon(con), list(name = "x"))
})

test_that("URLs are opened with url(), and through gzcon() when the name ends in .gz", {
  path <- doc_file(text_of(to_toon(doc_df, strict = FALSE)))
  packed <- withr_tempfile(".toon.gz")
  write_toon_df(doc_df, packed, strict = FALSE)
  for (p in c(path, packed)) {
    url <- paste0("file://", p)
    expect_identical(read_toon_df(url), doc_df, label = url)
    expect_identical(toon_info(url)$declared_rows, 3L, label = url)
  }
  missing <- paste0("file://", tempfile(), ".toon")
  expect_match(error_text(read_toon(missing)), paste0("^Cannot open URL '", missing, "': cannot open file"))
})

test_that("writers write to connections what they write to files", {
  x <- list(id = 7L, tags = c("a", "b"), s = "caf\u00e9")
  f <- withr_tempfile()
  write_toon(x, f)
  expected_x <- readBin(f, "raw", 1e4)
  write_toon_df(doc_df, f, strict = FALSE)
  expected_df <- readBin(f, "raw", 1e4)
  cases <- list(
    list(name = "write_toon", write = function(con) write_toon(x, con), expected = expected_x),
    list(name = "write_toon_df", write = function(con) write_toon_df(doc_df, con, strict = FALSE),
         expected = expected_df))
  for (case in cases) {
    con <- rawConnection(raw(0), "wb")
    expect_invisible(case$write(con))
    expect_identical(rawConnectionValue(con), case$expected, label = case$name)
    close(con)
    # To stdout(), a text-mode connection.
    out <- capture.output(case$write(stdout()))
    expect_identical(out, strsplit(rawToChar(case$expected), "\n")[[1]], label = case$name)
    # A file connection that is not open is opened, written and closed.
    g <- withr_tempfile()
    con <- file(g)
    case$write(con)
    expect_error(isOpen(con), "invalid connection")
    expect_identical(readBin(g, "raw", 1e4), case$expected, label = case$name)
  }
})

test_that("the stream writer to a connection gives what it gives to a file", {
  plain <- withr_tempfile()
  write_in_two <- function(target) {
    w <- toon_stream_writer(target, names(doc_df))
    toon_stream_write(w, doc_df[1:2, ])
    toon_stream_write(w, doc_df[3, ])
    close(w)
  }
  write_in_two(plain)
  expected <- readBin(plain, "raw", 1e4)
  con <- rawConnection(raw(0), "wb")
  write_in_two(con)
  expect_identical(rawConnectionValue(con), expected)
  expect_true(isOpen(con))
  close(con)
  expect_identical(capture.output(write_in_two(stdout())), readLines(plain))
  # Not open: opened by the writer, closed by close().
  g <- withr_tempfile()
  con <- file(g)
  write_in_two(con)
  expect_error(isOpen(con), "invalid connection")
  expect_identical(readBin(g, "raw", 1e4), expected)
})

test_that("a connection writer dropped without close() writes nothing and leaves no file", {
  before <- list.files(tempdir(), pattern = "^wrenfold-rows")
  con <- rawConnection(raw(0), "wb")
  on.exit(close(con))
  local({
    w <- toon_stream_writer(con, "id")
    toon_stream_write(w, data.frame(id = 1:3))
  })
  invisible(gc())
  expect_identical(rawConnectionValue(con), raw(0))
  expect_identical(list.files(tempdir(), pattern = "^wrenfold-rows"), before)
})

test_that("connection failures name the connection", {
  missing <- file.path(tempdir(), "no-such-dir", "x.toon")
  expect_identical(error_text(read_toon(file(missing))),
                   paste0("Cannot open connection '", missing, "': cannot open file '", missing,
                          "': No such file or directory\n  File: ", missing))
  v <- validate_toon(file(missing), is_file = TRUE)
  expect_false(v)
  expect_match(attr(v, "error")$message, "^Cannot open connection ")
  expect_identical(error_text(write_toon(1, file(missing))),
                   paste0("Cannot open connection '", missing, "' for writing: cannot open file '", missing,
                          "': No such file or directory"))
  expect_match(error_text(toon_stream_writer(file(missing), "a")),
               "^Error initializing stream writer: Cannot open connection ")
  # Reading from a connection open only for writing, and the reverse.
  out <- rawConnection(raw(0), "wb")
  on.exit(close(out))
  expect_match(error_text(read_toon_df(out)), "^Error reading connection 'raw\\(0\\)': ")
  input <- rawConnection(charToRaw("a: 1\n"))
  on.exit(close(input), add = TRUE)
  expect_match(error_text(write_toon_df(doc_df, input, strict = FALSE)),
               "^Error writing tabular TOON: cannot write to connection '")
  expect_match(error_text(write_toon(1, input)), "^cannot write to connection '")
  expect_error(read_toon(42), "`file` must be a single string")
})

test_that("a callback error closes the connection opened for the stream", {
  path <- doc_file(text_of(to_toon(doc_df, strict = FALSE)))
  con <- file(path)
  fds <- open_fds()
  expect_identical(error_text(toon_stream_rows(con, function(b) stop("boom"))),
                   paste0("Callback error during streaming\n  File: ", path, "\nCaused by error: boom"))
  expect_error(isOpen(con), "invalid connection")
  expect_identical(open_fds(), fds)
})

test_that("connections under gctorture", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  withr::local_options(wrenfold.format = "native")
  text <- "[2]{a,b}:\n  1, \"x\"\n  2, null\n"
  packed <- withr_tempfile(".toon.gz")
  con <- gzfile(packed, "wb")
  writeBin(charToRaw(text), con)
  close(con)
  input <- rawConnection(readBin(packed, "raw", 1e4))
  output <- rawConnection(raw(0), "wb")
  gctorture(TRUE)
  got <- read_toon_df(input)
  write_toon_df(got, output)
  w <- toon_stream_writer(output, c("a", "b"))
  toon_stream_write(w, got)
  close(w)
  gctorture(FALSE)
  expect_identical(got, data.frame(a = 1:2, b = c("x", NA)))
  expect_identical(rawToChar(rawConnectionValue(output)),
                   paste0(text, "[000000000002]{a,b}:\n  1, \"x\"\n  2, null\n"))
  close(input)
  close(output)
})
