# Key cases of the data-frame readers with the garbage collector running at
# every allocation: an unprotected object would be freed under our feet.
# Slow, so only through `make gctorture`.

test_that("data-frame reads protect what they allocate", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  text <- c("[3]{id,name,score,ok}:", "  1, \"a\\u00e9\", 1.5, true", "  2, null, 2, null",
            "  3, \"c\", x, false, extra")
  gctorture(TRUE)
  w <- warning_texts(df <- from_toon_df(text, col_types = c(id = "double")))
  raw_df <- suppressWarnings(from_toon_df(charToRaw(paste(text, collapse = "\n"))))
  gctorture(FALSE)
  expect_identical(df, data.frame(id = c(1, 2, 3), name = c("a\u00e9", NA, "c"),
                                  score = c("1.5", "2", "x"), ok = c(TRUE, NA, FALSE),
                                  V5 = c(NA, NA, "extra")))
  expect_length(w, 1L)
  expect_identical(raw_df$id, 1:3)
})

test_that("TOON 4.0 tables, selections and converted columns protect what they allocate", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  text <- c("users[3:|]{day|n|geo{lat|lon}}:", "  a: 2024-01-02|1|1.5|x", "  \"b c\": 2024-01-03|2|2|3",
            "  d: null|3|4|5")
  path <- toon_file(text)
  batches <- list()
  gctorture(TRUE)
  df <- from_toon_df(text, col_types = c(day = "Date", .key = "factor"), col_select = c(".key", "day", "geo.lon"))
  toon_stream_rows(path, function(b) batches[[length(batches) + 1L]] <<- b, batch_size = 2L, skip = 1,
                   col_types = "c?i__")
  gctorture(FALSE)
  expect_identical(df, data.frame(.key = factor(c("a", "b c", "d"), levels = c("a", "b c", "d")),
                                  day = as.Date(c("2024-01-02", "2024-01-03", NA)), geo.lon = c("x", "3", "5")))
  expect_identical(batches, list(data.frame(.key = c("b c", "d"), day = c("2024-01-03", NA), n = 2:3)))
})

test_that("lists of objects, their list columns and their batches protect what they allocate", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  text <- c("[3]:", "  - id: 1", "    name: NA", "    tags[2]: a,b", "  - id: x", "    geo:", "      lat: 1.5",
            "  - id: 3", "    when: 2024-01-02")
  path <- toon_file(text)
  gctorture(TRUE)
  df <- from_toon_df(text, na = "NA", col_types = c(when = "Date"), format = "standard")
  kept <- toon_stream_rows(path, function(b) b[c("id", "tags")], batch_size = 2L, format = "standard")
  gctorture(FALSE)
  expect_identical(df$id, c("1", "x", "3"))
  expect_identical(df$name, c(NA, NA, NA))
  expect_identical(df$tags, list(c("a", "b"), NULL, NULL))
  expect_identical(df$geo, list(NULL, list(lat = 1.5), NULL))
  expect_identical(df$when, as.Date(c(NA, NA, "2024-01-02")))
  expect_identical(kept$id, c("1", "x", "3"))
  expect_identical(kept$tags[[1]], c("a", "b"))
})
