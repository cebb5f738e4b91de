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
                                  score = c("1.500000", "2.000000", "x"), ok = c(TRUE, NA, FALSE),
                                  V5 = c(NA, NA, "extra")))
  expect_length(w, 1L)
  expect_identical(raw_df$id, 1:3)
})
