# Compressed files: every reader reads gzip, bzip2, xz and zstd, found by
# their first bytes; every writer compresses by the file's extension; a
# damaged file is an error naming the file, never a shorter document.

codecs <- list(
  list(ext = "gz", magic = as.raw(c(0x1f, 0x8b))),
  list(ext = "bz2", magic = charToRaw("BZh")),
  list(ext = "xz", magic = as.raw(c(0xfd, 0x37, 0x7a, 0x58, 0x5a))),
  list(ext = "zst", magic = as.raw(c(0x28, 0xb5, 0x2f, 0xfd)))
)

sample_df <- function(n = 50L) {
  data.frame(id = seq_len(n), name = paste0("caf\u00e9 ", seq_len(n)), x = seq_len(n) / 8,
             ok = rep(c(TRUE, FALSE, NA), length.out = n))
}

# Whether this build handles files ending in `.ext`: configure leaves out a
# codec whose library it cannot find.
has_codec <- function(ext) {
  f <- tempfile(fileext = paste0(".toon.", ext))
  on.exit(unlink(f))
  msg <- error_text(write_toon(1L, f))
  is.na(msg) || !grepl("support was not available when wrenfold was built", msg, fixed = TRUE)
}
codecs <- Filter(function(codec) has_codec(codec$ext), codecs)

# The decompressed bytes of a file, through the package's own reader.
text_of_file <- function(path) paste(toon_peek(path, n = .Machine$integer.max)$preview, collapse = "\n")

test_that("each codec round-trips a data frame and a value, the format told by the first bytes", {
  df <- sample_df()
  x <- list(id = 7L, tags = c("a", "b"), meta = list(ok = TRUE))
  for (codec in codecs) {
    f <- withr_tempfile(paste0(".toon.", codec$ext))
    expect_identical(write_toon_df(df, f), df)
    head <- readBin(f, "raw", length(codec$magic))
    expect_identical(head, codec$magic, label = codec$ext)
    expect_identical(read_toon_df(f), df, label = codec$ext)
    expect_true(validate_toon(f, is_file = TRUE), label = codec$ext)
    expect_identical(toon_info(f)$declared_rows, 50L, label = codec$ext)
    expect_identical(toon_peek(f, 1L)$preview, "[50]{id,name,x,ok}:", label = codec$ext)
    write_toon(x, f)
    expect_identical(read_toon(f), x, label = codec$ext)
    expect_identical(text_of(format_toon(f, is_file = TRUE)), text_of(format_toon(text_of(to_toon(x)))),
                     label = codec$ext)
  }
})

test_that("files compressed by R itself read, and what is written here R reads back", {
  df <- sample_df(20L)
  text <- text_of(to_toon(df))
  makers <- list(gz = gzfile, bz2 = bzfile, xz = xzfile)
  for (ext in intersect(names(makers), vapply(codecs, `[[`, "", "ext"))) {
    f <- withr_tempfile(paste0(".toon.", ext))
    con <- makers[[ext]](f, "wb")
    writeBin(charToRaw(text), con)
    close(con)
    expect_identical(read_toon_df(f), df, label = ext)
    write_toon_df(df, f)
    con <- makers[[ext]](f, "rb")
    back <- readBin(con, "raw", 1e6)
    close(con)
    # A file ends with a line feed; the text to_toon() returns has none.
    expect_identical(rawToChar(back), paste0(text, "\n"), label = ext)
  }
})

test_that("toon_stream_rows reads a compressed file in batches", {
  skip_if_not(has_codec("xz"), "built without xz")
  f <- withr_tempfile(".toon.xz")
  df <- sample_df(2500L)
  write_toon_df(df, f)
  sizes <- integer()
  total <- 0
  toon_stream_rows(f, function(b) {
    sizes <<- c(sizes, nrow(b))
    total <<- total + sum(b$id)
  }, batch_size = 1000L)
  expect_identical(sizes, c(1000L, 1000L, 500L))
  expect_identical(total, sum(as.double(df$id)))
})

test_that("a misnamed file reads by its content", {
  skip_if_not(has_codec("gz"), "built without gzip")
  df <- sample_df(5L)
  packed <- withr_tempfile(".toon.gz")
  write_toon_df(df, packed)
  cases <- list(
    list(name = "gzip under a plain name", ext = ".toon", bytes = readBin(packed, "raw", 1e6)),
    list(name = "plain text under a .gz name", ext = ".gz", bytes = charToRaw(text_of(to_toon(df)))))
  for (case in cases) {
    f <- withr_tempfile(case$ext)
    writeBin(case$bytes, f)
    expect_identical(read_toon_df(f), df, label = case$name)
  }
})

test_that("gzip members one after the other read as one document", {
  skip_if_not(has_codec("gz"), "built without gzip")
  a <- withr_tempfile(".gz")
  b <- withr_tempfile(".gz")
  write_toon(list(x = 1L), a)
  con <- gzfile(b, "wb")
  writeBin(charToRaw("\ny: 2\n"), con)
  close(con)
  both <- withr_tempfile(".toon.gz")
  writeBin(c(readBin(a, "raw", 1e4), readBin(b, "raw", 1e4)), both)
  expect_identical(read_toon(both), list(x = 1L, y = 2L))
})

test_that("a damaged or cut file is an error naming the file and codec, without raw bytes", {
  skip_if_not(has_codec("gz"), "built without gzip")
  good <- withr_tempfile(".toon.gz")
  write_toon_df(sample_df(400L), good)
  bytes <- readBin(good, "raw", 1e6)
  corrupt <- bytes
  corrupt[length(bytes) %/% 2] <- xor(corrupt[length(bytes) %/% 2], as.raw(0x5a))
  cases <- list(
    list(name = "corrupt", bytes = corrupt, start = "Corrupt gzip stream: "),
    list(name = "cut short", bytes = bytes[seq_len(length(bytes) - 8L)], start = "Truncated gzip stream: "))
  printable <- function(text) all(utf8ToInt(text) %in% c(10L, 32:126))
  for (case in cases) {
    f <- withr_tempfile(".toon.gz")
    writeBin(case$bytes, f)
    for (reader in list(read_toon_df, read_toon, function(p) toon_stream_rows(p, identity), toon_info)) {
      msg <- error_text(reader(f))
      expect_true(startsWith(msg, paste0(case$start, f)), label = paste(case$name, msg))
      expect_true(endsWith(msg, paste0("\n  File: ", f)), label = case$name)
      expect_true(printable(msg), label = case$name)
    }
    v <- validate_toon(f, is_file = TRUE)
    expect_false(v)
    expect_true(startsWith(attr(v, "error")$message, paste0(case$start, f)), label = case$name)
    expect_identical(attr(v, "error")$file, f)
  }
})

test_that("the stream writer to a compressed path writes what it writes to a plain one", {
  df <- sample_df(30L)
  plain <- withr_tempfile(".toon")
  w <- toon_stream_writer(plain, names(df))
  toon_stream_write(w, df[1:10, ])
  toon_stream_write(w, df[11:30, ])
  close(w)
  expected <- readBin(plain, "raw", 1e6)
  for (codec in codecs) {
    dir <- tempfile("sw")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    f <- file.path(dir, paste0("rows.toon.", codec$ext))
    w <- toon_stream_writer(f, names(df))
    toon_stream_write(w, df[1:10, ])
    toon_stream_write(w, df[11:30, ])
    # Nothing stands under the final name before close().
    expect_false(file.exists(f), label = codec$ext)
    close(w)
    expect_identical(list.files(dir), basename(f), label = codec$ext)
    expect_identical(readBin(f, "raw", length(codec$magic)), codec$magic, label = codec$ext)
    expect_identical(charToRaw(paste0(text_of_file(f), "\n")), expected, label = codec$ext)
  }
})

test_that("a failing compressed write leaves neither a file under the name nor a temporary one", {
  skip_if_not(has_codec("gz") && has_codec("zst"), "built without gzip or zstd")
  dir <- tempfile("fail")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  # A directory stands under the final name: every writer refuses it before
  # writing anything.
  target <- file.path(dir, "out.toon.gz")
  dir.create(target)
  expect_match(error_text(write_toon_df(sample_df(), target)),
               paste0("^Cannot open file for writing: ", target, "$"))
  expect_match(error_text(write_toon(list(a = 1), target)), paste0("^Cannot open file for writing: ", target, "$"))
  expect_match(error_text(toon_stream_writer(target, "id")),
               paste0("^Error initializing stream writer: Cannot open file for writing: ", target, "$"))
  expect_identical(list.files(dir), "out.toon.gz")
  expect_true(dir.exists(target))
  # An encoding error leaves an existing compressed file as it was.
  kept <- file.path(dir, "kept.toon.zst")
  write_toon(list(a = 1L), kept)
  before <- readBin(kept, "raw", 1e4)
  expect_error(write_toon_df(data.frame(a = NaN), kept, format = "native"),
               "^NaN values not allowed in strict mode\n  Location: ")
  expect_identical(readBin(kept, "raw", 1e4), before)
})

test_that("\"~\" is expanded for compressed paths", {
  skip_if_not(has_codec("bz2"), "built without bzip2")
  home <- tempfile("home")
  dir.create(home)
  old <- Sys.getenv("HOME")
  on.exit({
    Sys.setenv(HOME = old)
    unlink(home, recursive = TRUE)
  })
  Sys.setenv(HOME = home)
  write_toon_df(data.frame(a = 1:2), "~/t.toon.bz2")
  expect_true(file.exists(file.path(home, "t.toon.bz2")))
  expect_identical(read_toon_df("~/t.toon.bz2"), data.frame(a = 1:2))
})
