# The TOON 4.0 writers beyond to_toon(): write_toon_df(), the stream writer
# and the examples of TOON 4.0's Appendix A written from R values.

std <- function(x, ...) text_of(to_toon(x, format = "standard", ...))

file_text <- function(path) {
  con <- if (grepl("\\.gz$", path)) gzfile(path, "rb") else file(path, "rb")
  on.exit(close(con))
  bytes <- readBin(con, "raw", 1e7)
  rawToChar(bytes)
}

# The same rows as a list of records, which goes through the JSON model's
# writer instead of the columns' table writer.
as_records <- function(df) {
  lapply(seq_len(nrow(df)), function(i) {
    row <- lapply(df, function(col) col[i])
    names(row) <- names(df)
    row
  })
}

test_that("Appendix A examples are written byte for byte from R values", {
  cases <- list(
    list(list(id = 123L, name = "Ada", active = TRUE), "id: 123\nname: Ada\nactive: true"),
    list(list(user = list(id = 123L, name = "Ada")), "user:\n  id: 123\n  name: Ada"),
    list(list(tags = c("admin", "ops", "dev")), "tags[3]: admin,ops,dev"),
    list(list(pairs = list(1:2, 3:4)), "pairs[2]:\n  - [2]: 1,2\n  - [2]: 3,4"),
    list(list(items = data.frame(sku = c("A1", "B2"), qty = c(2L, 1L), price = c(9.99, 14.5))),
         "items[2]{sku,qty,price}:\n  A1,2,9.99\n  B2,1,14.5"),
    list(list(orders = list(list(id = 1L, customer = list(name = "Ada", country = "DK"), total = 99),
                            list(id = 2L, customer = list(name = "Bob", country = "UK"), total = 149))),
         "orders[2]{id,customer{name,country},total}:\n  1,Ada,DK,99\n  2,Bob,UK,149"),
    list(list(users = list(alice = list(age = 30L, city = "Berlin"), bob = list(age = 25L, city = "Oslo"))),
         "users[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"),
    list(list(items = list(1L, list(a = 1L), "text")), "items[3]:\n  - 1\n  - a: 1\n  - text"),
    list(list(items = list(list(id = 1L, name = "First"), list(id = 2L, name = "Second", extra = TRUE))),
         "items[2]:\n  - id: 1\n    name: First\n  - id: 2\n    name: Second\n    extra: true"),
    list(list(items = list(list(users = data.frame(id = 1:2, name = c("Ada", "Bob")), status = "active"))),
         "items[1]:\n  - users[2]{id,name}:\n      1,Ada\n      2,Bob\n    status: active"),
    list(list(links = data.frame(id = 1:2, url = c("http://a:b", "https://example.com?q=a:b"))),
         "links[2]{id,url}:\n  1,\"http://a:b\"\n  2,\"https://example.com?q=a:b\""),
    list(list(name = "", tags = list(), version = "123", enabled = "true"),
         "name: \"\"\ntags: []\nversion: \"123\"\nenabled: \"true\""),
    list(list(message = "Hello \u4e16\u754c \U0001F44B", tags = c("\U0001F389", "\U0001F38A", "\U0001F388")),
         "message: Hello \u4e16\u754c \U0001F44B\ntags[3]: \U0001F389,\U0001F38A,\U0001F388"),
    list(list(bignum = 9007199254740992, decimal = 1 / 3),
         "bignum: 9007199254740992\ndecimal: 0.3333333333333333"),
    list(list(`my-key` = 1:3), "\"my-key\"[3]: 1,2,3"),
    list(list(`x-items` = list(list(id = 1L), list(id = 2L, label = "archived"))),
         "\"x-items\"[2]:\n  - id: 1\n  - id: 2\n    label: archived")
  )
  for (case in cases) expect_identical(std(case[[1]]), case[[2]], label = case[[2]])
  items <- list(items = data.frame(sku = c("A1", "B2"), name = c("Widget", "Gadget"), qty = 2:1,
                                   price = c(9.99, 14.5)))
  expect_identical(std(items, delimiter = "\t"),
                   "items[2\t]{sku\tname\tqty\tprice}:\n  A1\tWidget\t2\t9.99\n  B2\tGadget\t1\t14.5")
  expect_identical(std(list(tags = c("reading", "gaming", "coding")), delimiter = "|"),
                   "tags[3|]: reading|gaming|coding")
})

test_that("a frame's table is the text of its rows as records", {
  set.seed(1717)
  for (i in 1:150) {
    df <- gen_frame(sample(1:5, 1))
    if (runif(1) < 0.3) df$f <- factor(sample(c("lo", "hi, mid", NA), nrow(df), replace = TRUE))
    if (runif(1) < 0.3) df$d <- as.Date("2024-02-28") + sample(c(0:2, NA), nrow(df), replace = TRUE)
    if (runif(1) < 0.3) {
      df$t <- as.POSIXct(sample(c(0, 1.25, 1e9, NA), nrow(df), replace = TRUE), origin = "1970-01-01",
                         tz = "Europe/Paris")
    }
    for (d in c(",", "\t", "|")) {
      # Repeated names make no table; the records then repeat their keys.
      expect_identical(std(df, delimiter = d), std(as_records(df), delimiter = d),
                       label = paste("frame", i, encodeString(d)))
    }
  }
})

test_that("write_toon_df writes TOON 4.0 tables, and keeps the columns of an empty frame", {
  f <- withr_tempfile()
  df <- data.frame(id = 1:2, name = c("Alice", "Bob"))
  write_toon_df(df, f, format = "standard")
  expect_identical(file_text(f), "[2]{id,name}:\n  1,Alice\n  2,Bob\n")
  write_toon_df(df, f, format = "standard", delimiter = "|", indent = 4L)
  expect_identical(file_text(f), "[2|]{id|name}:\n    1|Alice\n    2|Bob\n")
  write_toon_df(df[0, ], f, format = "standard")
  expect_identical(file_text(f), "[0]{id,name}:\n")
  back <- read_toon_df(f, format = "standard", col_types = c(id = "integer", name = "character"))
  expect_identical(back, df[0, ], ignore_attr = "row.names")
  # strict and pretty are the native layout's: non-finite numbers are null.
  write_toon_df(data.frame(x = c(NaN, Inf, 1)), f, format = "standard", strict = TRUE, pretty = FALSE)
  expect_identical(file_text(f), "[3]{x}:\n  null\n  null\n  1\n")
})

test_that("write_toon_df writes any frame as to_toon does", {
  f <- withr_tempfile()
  with_list <- data.frame(id = 1:2)
  with_list$l <- list(1:2, "a")
  nested <- data.frame(id = 1:2)
  nested$n <- data.frame(p = c(1.5, NA), q = c("u", "v"))
  frames <- list(
    list_column = with_list, nested = nested, no_columns = data.frame(x = 1:2)[, FALSE],
    repeated_names = structure(list(a = 1:2, a = 3:4), names = c("a", "a"), class = "data.frame",
                               row.names = 1:2),
    dates = data.frame(d = as.Date(c("2024-01-01", NA)), t = as.POSIXct(c(0.5, NA), origin = "1970-01-01"))
  )
  for (name in names(frames)) {
    write_toon_df(frames[[name]], f, format = "standard")
    expect_identical(file_text(f), paste0(std(frames[[name]]), "\n"), label = name)
  }
})

test_that("many distinct texts of every length are written as themselves", {
  # Enough distinct texts that the writer's copies of them fill several
  # blocks within one range of rows, of lengths on both sides of the
  # longest it copies, repeated ones and NAs among them.
  set.seed(11)
  n <- 12000L
  word <- function(len) vapply(len, function(k) paste(sample(c(letters, "é", " ", "-"), k, TRUE), collapse = ""), "")
  df <- data.frame(a = paste0(word(sample(50:70, n, TRUE)), seq_len(n)), b = word(sample(1:80, n, TRUE)),
                   c = sample(c("x", "y", NA), n, TRUE))
  df$a[c(5, 900)] <- NA
  df$b <- trimws(df$b)
  df$b[df$b == ""] <- "z"
  f <- withr_tempfile()
  for (format in c("standard", "native")) {
    write_toon_df(df, f, format = format)
    expect_identical(read_toon_df(f, format = format), df, label = format)
    w <- toon_stream_writer(f, names(df), format = format)
    toon_stream_write(w, df[1:5000, ])
    toon_stream_write(w, df[5001:n, ])
    close(w)
    expect_identical(read_toon_df(f, format = format), df, label = paste(format, "stream"))
  }
})

test_that("the stream writer's TOON 4.0 file is write_toon_df's, wherever it goes", {
  df <- data.frame(id = 1:5, name = c("a", "b,c", "d|e", NA, "f\tg"), x = c(1.5, NA, -0, 1e-7, 2),
                   d = as.Date("2024-01-01") + c(0, 1, 1, 0, 4), f = factor(c("u", "v", "u", NA, "w")))
  # Dates and times met again in a later batch, as well as new ones.
  df$t <- as.POSIXct(c(0, 0.5, NA, 0.5, 1), origin = "1970-01-01", tz = "UTC")
  for (d in c(",", "\t", "|")) {
    for (ext in c(".toon", ".toon.gz")) {
      want <- withr_tempfile(ext)
      write_toon_df(df, want, format = "standard", delimiter = d)
      got <- withr_tempfile(ext)
      w <- toon_stream_writer(got, names(df), format = "standard", delimiter = d)
      toon_stream_write(w, df[1:2, ])
      toon_stream_write(w, df[0, ])
      toon_stream_write(w, df[3:5, ])
      close(w)
      expect_identical(file_text(got), file_text(want), label = paste(encodeString(d), ext))
    }
  }
  # A connection, and a writer with no rows.
  path <- withr_tempfile()
  con <- file(path, "wb")
  w <- toon_stream_writer(con, names(df), format = "standard")
  toon_stream_write(w, df)
  close(w)
  close(con)
  want <- withr_tempfile()
  write_toon_df(df, want, format = "standard")
  expect_identical(file_text(path), file_text(want))
  w <- toon_stream_writer(path, c("id", "name"), format = "standard")
  toon_stream_write(w, df[0, c("id", "name")])
  close(w)
  expect_identical(file_text(path), "[0]{id,name}:\n")
})

test_that("a TOON 4.0 stream appears under its name only when closed", {
  path <- withr_tempfile()
  writeLines("old", path)
  w <- toon_stream_writer(path, "id", format = "standard")
  toon_stream_write(w, data.frame(id = 1:3))
  expect_identical(readLines(path), "old")
  expect_error(toon_stream_write(w, data.frame(other = 1)), "do not match")
  close(w)
  expect_identical(file_text(path), "[3]{id}:\n  1\n  2\n  3\n")
  expect_length(list.files(dirname(path), pattern = paste0("^", basename(path), ".+")), 0L)
})

test_that("the wrenfold.format option switches every writer", {
  old <- options(wrenfold.format = "standard")
  on.exit(options(old), add = TRUE)
  df <- data.frame(id = 1:2, name = c("Alice", "Bob"))
  expect_identical(text_of(to_toon(df)), "[2]{id,name}:\n  1,Alice\n  2,Bob")
  f <- withr_tempfile()
  write_toon(df, f)
  expect_identical(file_text(f), "[2]{id,name}:\n  1,Alice\n  2,Bob\n")
  write_toon_df(df, f)
  expect_identical(file_text(f), "[2]{id,name}:\n  1,Alice\n  2,Bob\n")
  w <- toon_stream_writer(f, names(df))
  toon_stream_write(w, df)
  close(w)
  expect_identical(file_text(f), "[2]{id,name}:\n  1,Alice\n  2,Bob\n")
  expect_identical(read_toon_df(f), df)
  options(wrenfold.format = "native")
  write_toon_df(df, f)
  expect_identical(readLines(f), c("[2]{id,name}:", "  1, \"Alice\"", "  2, \"Bob\""))
  options(wrenfold.format = "xml")
  expect_error(write_toon_df(df, f), 'from option "wrenfold.format"', fixed = TRUE)
  expect_error(toon_stream_writer(f, "id"), 'from option "wrenfold.format"', fixed = TRUE)
})

test_that("the TOON 4.0 writers refuse what they cannot write", {
  f <- withr_tempfile()
  df <- data.frame(id = 1)
  expect_error(write_toon_df(df, f, format = "standard", indent = 0), "at least 1", class = "wrenfold_argument_error")
  expect_error(write_toon_df(df, f, delimiter = ";"), "`delimiter` must be", class = "wrenfold_argument_error")
  expect_error(toon_stream_writer(f, "id", format = "standard", indent = 0), "at least 1")
  expect_error(toon_stream_writer(f, "id", delimiter = "\n"), "`delimiter` must be")
})
