# The incremental writer: its exact bytes, the count patch, the handle's
# states and the failures it reports.
# These are the native layout's tests: its writers write it throughout.
withr::local_options(wrenfold.format = "native")

file_text <- function(path) rawToChar(readBin(path, "raw", file.size(path)))

test_that("the writer writes the exact layout and patches the count", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  w <- toon_stream_writer(path, c("a", "b"))
  toon_stream_write(w, data.frame(a = 1:2, b = c("x", "y")))
  close(w)
  expect_identical(file_text(path), "[000000000002]{a,b}:\n  1, \"x\"\n  2, \"y\"\n")
})

test_that("batches add up under one header", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  w <- toon_stream_writer(path, c("id", "v"), indent = 0L)
  expect_identical(toon_stream_write(w, data.frame(id = 1:3, v = 0.5)), w)
  toon_stream_write(w, data.frame(id = 4:7, v = 1))
  toon_stream_write(w, data.frame(id = integer(), v = double()))
  close(w)
  lines <- strsplit(file_text(path), "\n")[[1]]
  expect_identical(lines[1], "[000000000007]{id,v}:")
  expect_identical(lines[2], "1, 0.5")
  expect_length(lines, 8L)
  back <- read_toon_df(path)
  expect_identical(back, data.frame(id = 1:7, v = c(0.5, 0.5, 0.5, 1, 1, 1, 1)))
})

test_that("a zero-row batch writes the header alone; no batch leaves the file empty", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  w <- toon_stream_writer(path, c("a", "b"))
  toon_stream_write(w, data.frame(a = integer(), b = character()))
  close(w)
  expect_identical(file_text(path), "[000000000000]{a,b}:\n")
  w <- toon_stream_writer(path, character())
  close(w)
  expect_identical(file_text(path), "")
  w <- toon_stream_writer(path, character())
  toon_stream_write(w, list())
  close(w)
  expect_identical(file_text(path), "[000000000000]{}:\n")
})

test_that("cells: numbers, logicals, strings, factor levels and other types", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  df <- data.frame(
    d = c(1, 0.1, NA, NaN, Inf, -Inf),
    i = c(1L, NA, -3L, 0L, 2147483647L, -2147483647L),
    l = c(TRUE, FALSE, NA, TRUE, TRUE, FALSE),
    s = c("plain", "tab\tnl\ncr\r", "q\" b\\", "\001raw", NA, "caf\u00e9"),
    f = factor(c("lo", "hi", NA, "lo", "hi", "lo"), levels = c("lo", "hi")),
    stringsAsFactors = FALSE
  )
  w <- toon_stream_writer(path, c(names(df), "z"))
  # A column a table cannot hold is refused by name, before a byte is written.
  expect_error(toon_stream_write(w, c(df, list(z = as.complex(1:6)))), "column \"z\" is a complex vector",
               class = "wrenfold_encode_error")
  toon_stream_write(w, c(df, list(z = rep(NA, 6))))
  close(w)
  lines <- strsplit(file_text(path), "\n")[[1]]
  expect_identical(lines, c(
    "[000000000006]{d,i,l,s,f,z}:",
    "  1, 1, true, \"plain\", \"lo\", null",
    "  0.10000000000000001, null, false, \"tab\\tnl\\ncr\\r\", \"hi\", null",
    "  null, -3, null, \"q\\\" b\\\\\", null, null",
    "  null, 0, true, \"\\u0001raw\", \"lo\", null",
    "  inf, 2147483647, true, null, \"hi\", null",
    "  -inf, -2147483647, false, \"caf\u00e9\", \"lo\", null"))
})

test_that("doubles keep a point in a comma-decimal locale", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  with_comma_locale({
    w <- toon_stream_writer(path, "x")
    toon_stream_write(w, list(x = c(1.5, 1e-5)))
    close(w)
  })
  expect_identical(file_text(path), "[000000000002]{x}:\n  1.5\n  1.0000000000000001e-05\n")
})

test_that("columns go by name; batches that do not match are refused whole, short columns too", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  w <- toon_stream_writer(path, c("a", "b"))
  toon_stream_write(w, data.frame(b = "x", a = 1L))
  expect_error(toon_stream_write(w, list(a = 1:3, b = c("p", "q"))),
               "column \"b\" has 2 values where column \"a\" has 3", fixed = TRUE)
  toon_stream_write(w, list(a = 1:3, b = c("p", "q", NA)))
  cases <- list(
    list(name = "extra column", batch = list(a = 1L, b = "z", c = 9L),
         error = "not among the fields \"c\""),
    list(name = "missing column", batch = list(a = 1L), error = "missing \"b\""),
    list(name = "renamed column", batch = list(a = 1L, B = "z"),
         error = "missing \"b\"; not among the fields \"B\""),
    list(name = "unnamed, wrong width", batch = list(1L), error = "must have 2 columns")
  )
  for (case in cases) {
    expect_error(toon_stream_write(w, case$batch), case$error, fixed = TRUE, label = case$name)
  }
  # Unnamed columns of the right width go by position.
  toon_stream_write(w, list(7L, "u"))
  close(w)
  expect_identical(file_text(path),
                   "[000000000005]{a,b}:\n  1, \"x\"\n  1, \"p\"\n  2, \"q\"\n  3, null\n  7, \"u\"\n")
})

test_that("closing twice is harmless; writing after close fails", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  w <- toon_stream_writer(path, "a")
  expect_output(print(w), paste0("<toon_stream_writer> ", path, " [open]"), fixed = TRUE)
  expect_null(close(w))
  expect_null(close(w))
  expect_output(print(w), "[closed]", fixed = TRUE)
  expect_identical(error_text(toon_stream_write(w, data.frame(a = 1))), "Stream writer has been closed")
  expect_null(routine("C_stream_write_close", w$handle))
})

test_that("a writer dropped without close leaves nothing under its name", {
  # A stream that never closed is not known to be whole: the finalizer
  # discards it, the old file stays and no temporary file is left.
  dir <- tempfile("dropped")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (format in c("native", "standard")) {
    for (ext in c(".toon", if (codec_built("gz")) ".toon.gz")) {
      path <- file.path(dir, paste0("old", ext))
      fresh <- file.path(dir, paste0("new", ext))
      writeLines("old", path)
      local({
        w <- toon_stream_writer(path, c("a", "b"), format = format)
        toon_stream_write(w, data.frame(a = 1:3, b = "x"))
        w2 <- toon_stream_writer(fresh, "z", indent = 1L, format = format)
        toon_stream_write(w2, data.frame(z = 1:12))
      })
      invisible(gc())
      label <- paste(format, ext)
      expect_identical(readLines(path), "old", label = label)
      expect_false(file.exists(fresh), label = label)
      expect_identical(sort(list.files(dir)), sort(basename(path)), label = label)
      unlink(path)
    }
  }
  # The files are closed too: nothing of this process holds them.
  fds <- list.files("/proc/self/fd", full.names = TRUE)
  held <- Sys.readlink(fds)
  expect_false(any(grepl(dir, held, fixed = TRUE)))
})

test_that("the count is patched on the file opened, whatever the working directory", {
  dir1 <- tempfile("one")
  dir2 <- tempfile("two")
  dir.create(dir1)
  dir.create(dir2)
  old <- setwd(dir1)
  on.exit({
    setwd(old)
    unlink(c(dir1, dir2), recursive = TRUE)
  })
  w <- toon_stream_writer("out.toon", "a")
  toon_stream_write(w, data.frame(a = 1:2))
  setwd(dir2)
  writeLines("unrelated file that must stay", "out.toon")
  close(w)
  expect_identical(readLines(file.path(dir2, "out.toon")), "unrelated file that must stay")
  expect_identical(readLines(file.path(dir1, "out.toon"))[1], "[000000000002]{a}:")
})

test_that("handles and batches are checked", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  # A registered routine's address is an external pointer, but not ours.
  foreign <- get("C_to_toon", envir = asNamespace("wrenfold"))$address
  for (bad in list(foreign, "handle", NULL, environment())) {
    expect_identical(error_text(routine("C_stream_write_batch", bad, data.frame(a = 1))),
                     "Invalid stream writer handle")
    expect_identical(error_text(routine("C_stream_write_close", bad)), "Invalid stream writer handle")
  }
  w <- toon_stream_writer(path, "a")
  on.exit(close(w), add = TRUE, after = FALSE)
  for (bad in list(1:3, "x", NULL)) {
    expect_identical(error_text(routine("C_stream_write_batch", w$handle, bad)),
                     paste0("Error writing batch: a batch must be a data frame or a list of columns, not ",
                            typeof(bad)))
  }
  expect_error(toon_stream_write(w, 1:3), "`df` must be a data frame or a list of columns")
  expect_error(toon_stream_write(list(), data.frame()), "`w` must be a writer made by toon_stream_writer()")
  expect_error(toon_stream_writer(path, NA_character_), "`fields` must be a character vector without NA")
  expect_error(toon_stream_writer(path, "a", indent = -1), "`indent`")
})

test_that("a file that cannot be created is reported with the prefix", {
  missing <- file.path(tempdir(), "no-such-dir", "out.toon")
  expect_identical(error_text(toon_stream_writer(missing, "a")),
                   paste0("Error initializing stream writer: Cannot open file for writing: ", missing))
  expect_identical(error_text(routine("C_stream_write_init", missing, "a", 2L)),
                   paste0("Error initializing stream writer: Cannot open file for writing: ", missing))
})

test_that("write failures are errors, not success", {
  skip_if_not(file.exists("/dev/full"), "no /dev/full")
  # A device is written straight, at close: the rows wait in a temporary
  # file, since a device cannot have its count patched.
  w <- toon_stream_writer("/dev/full", "a", format = "native")
  toon_stream_write(w, data.frame(a = 1:10))
  expect_match(error_text(close(w)), "^Error closing stream writer: cannot write to /dev/full: No space left on device")
  expect_output(print(w), "[closed]", fixed = TRUE)
  expect_null(close(w))
})
