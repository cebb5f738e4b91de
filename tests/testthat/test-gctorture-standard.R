# Key cases of to_toon(format = "standard") under gctorture(TRUE): every R
# object the mapping reads or makes (coerced factor levels, a POSIXlt turned
# into POSIXct, latin1 translations, the result) must stay protected. Slow,
# so it runs only when WRENFOLD_GCTORTURE is set (make gctorture, and CI).

skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "set WRENFOLD_GCTORTURE=1 to run")

torture <- function(expr) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  force(expr)
}

test_that("the standard format survives gctorture", {
  latin <- "caf\xe9"
  Encoding(latin) <- "latin1"
  df <- data.frame(id = 1:2, s = c("u", latin), d = as.Date(c("2024-01-02", NA)))
  df$n <- data.frame(p = c(1.5, NA))
  df$l <- list(1:2, "a")
  x <- list(df = df, f = factor(c("p", "q")), lev = structure(1:2, levels = c(1.5, 2.5), class = "factor"),
            lt = as.POSIXlt("2024-03-15 12:00:00", tz = "UTC"), m = matrix(1:4, 2),
            keyed = list(a = list(v = 1), b = list(v = 2)), one = I("x"))
  want <- text_of(to_toon(x, format = "standard", delimiter = "|"))
  got <- torture(text_of(to_toon(x, format = "standard", delimiter = "|")))
  expect_identical(got, want)
  err <- torture(tryCatch(to_toon(1, format = "standard", delimiter = ";"), error = conditionMessage))
  expect_match(err, "`delimiter` must be", fixed = TRUE)
})

test_that("TOON 4.0 records read as columns survive gctorture", {
  # Records go into their frame's columns as they arrive, their arrays made
  # into R values at once and kept in lists that grow; a column that cannot
  # be held sends the document back to the whole-tree reading.
  records <- lapply(1:40, function(i) {
    list(id = i, s = paste0("s", i %% 3), p = list(x = i / 2, y = if (i %% 4 == 0) NULL else "q"),
         t = if (i %% 5 == 0) NULL else as.list(letters[seq_len(i %% 3)]))
  })
  text <- to_toon(records, format = "standard")
  mixed <- c("[2]:\n  - v: 1\n  - v:\n      w: 2",
             paste0("[40]:\n", paste0("  - v: ", c(1:20, "null", 22:39, "s"), "\n    t[1]: 1", collapse = "\n")),
             paste0("[40]{a,b}:\n", paste0("  ", 1:40, ",", c(1:20, "null", 22:38, "x", "true"), collapse = "\n")))
  want <- c(list(from_toon(text)), lapply(mixed, from_toon))
  got <- torture(c(list(from_toon(text)), lapply(mixed, from_toon)))
  expect_identical(got, want)
  expect_s3_class(got[[1]], "data.frame")
  expect_s3_class(got[[1]]$p, "data.frame")
  expect_identical(got[[3]]$v[c(1, 21, 40)], list(1L, NULL, "s"))
  expect_identical(got[[4]]$b[c(1, 21, 39, 40)], list(1L, NULL, "x", TRUE))
})
