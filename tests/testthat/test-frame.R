# The routine frame: results, argument conventions, errors reaching R.

test_that("to_toon returns one string of class toon and nothing else", {
  x <- to_toon(1L)
  expect_type(x, "character")
  expect_length(x, 1L)
  expect_identical(class(x), "toon")
  expect_identical(names(attributes(x)), "class")
  expect_identical(Encoding(text_of(to_toon("\u00e9"))), "UTF-8")
})

test_that("flags are true only for TRUE", {
  v <- c(1L, 2L)
  pretty <- "[2]:\n  - 1\n  - 2\n"
  compact <- "[2]:- 1- 2"
  cases <- list(
    list(flag = TRUE, want = pretty),
    list(flag = FALSE, want = compact),
    list(flag = NA, want = compact),
    list(flag = "yes", want = compact),
    list(flag = "TRUE", want = pretty),
    list(flag = 1L, want = pretty),
    list(flag = list(), want = compact),
    list(flag = c(TRUE, FALSE), want = pretty)
  )
  for (case in cases) {
    expect_identical(text_of(routine("C_to_toon", v, case$flag, 2L, TRUE)), case$want,
                     label = deparse(case$flag))
  }
})

test_that("whole-number arguments take their first element; NA indents nothing", {
  expect_identical(text_of(routine("C_to_toon", 1:2, TRUE, c(4L, 1L), TRUE)),
                   "[2]:\n    - 1\n    - 2\n")
  expect_identical(text_of(routine("C_to_toon", 1:2, TRUE, NA_integer_, TRUE)),
                   "[2]:\n- 1\n- 2\n")
  expect_identical(text_of(routine("C_to_toon", 1:2, TRUE, 2.9, TRUE)),
                   "[2]:\n  - 1\n  - 2\n")
})

test_that("large and negative indentation are written as asked", {
  out <- text_of(routine("C_to_toon", list(a = list(b = 1L)), TRUE, 1e8L, TRUE))
  expect_equal(nchar(out), nchar("a: \nb: 1\n") + 1e8)
  out <- routine("C_to_toon", list(a = list(b = list(c = 1:2))), TRUE, -5L, TRUE)
  expect_false(grepl("\n ", text_of(out)))
})

test_that("routines cannot be called by name string", {
  expect_error(.Call("C_to_toon", 1, TRUE, 2L, TRUE), "not in load table|not available")
})

test_that("errors reach R as the bare message", {
  expect_error(to_toon(NaN, format = "native"), "^NaN values not allowed in strict mode$")
  expect_identical(as.character(to_toon(NA_real_, format = "native")), "null")
  expect_error(to_toon(Inf, format = "native"), "^Inf/-Inf values not allowed in strict mode$")
  expect_error(to_toon(list(a = list(b = -Inf)), format = "native"),
               "^Inf/-Inf values not allowed in strict mode\n  Location: \\$a\\$b$")
})

test_that("errors turn into R conditions that tryCatch and warn = 2 handle", {
  got <- tryCatch(to_toon(NaN, format = "native"), error = function(e) conditionMessage(e))
  expect_identical(got, "NaN values not allowed in strict mode")
  # The routine keeps working after many failures.
  for (i in 1:200) try(to_toon(c(1, NaN), format = "native"), silent = TRUE)
  expect_identical(text_of(to_toon(1, format = "native")), "1.0")
})

test_that("the wrapper checks its arguments and names them", {
  expect_error(to_toon(1, pretty = NA), "`pretty`")
  expect_error(to_toon(1, pretty = "yes"), "`pretty`")
  expect_error(to_toon(1, indent = -1), "`indent`")
  expect_error(to_toon(1, indent = 1.5), "`indent`")
  expect_error(to_toon(1, indent = "a"), "`indent` must be a single non-negative whole number, not \"a\"")
  expect_error(to_toon(1, strict = c(TRUE, FALSE)), "`strict`")
})

test_that("print writes the text and adds a final line feed only when missing", {
  expect_output(print(to_toon(1:2, format = "native")), "^\\[2\\]:\n  - 1\n  - 2$")
  expect_output(print(to_toon(1:2)), "^\\[2\\]: 1,2$")
  out <- capture.output(res <- print(to_toon(7L)))
  expect_identical(out, "7")
  expect_s3_class(res, "toon")
  expect_identical(format(to_toon(1:2, format = "native")), c("[2]:", "  - 1", "  - 2"))
  expect_identical(format(to_toon(setNames(list(), character()))), character())
  expect_identical(as.character(to_toon(1L)), "1")
  expect_null(attributes(as.character(to_toon(1L))))
})
