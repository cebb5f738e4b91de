# Scalars and atomic vectors: element texts, the vector layout, numbers,
# string escaping and strict mode.
# These are the native layout's tests: its writers write it throughout.
withr::local_options(wrenfold.format = "native")

test_that("scalars are written bare", {
  cases <- list(
    list(NULL, "null"), list(TRUE, "true"), list(FALSE, "false"), list(NA, "null"),
    list(7L, "7"), list(-2147483647L, "-2147483647"), list(NA_integer_, "null"),
    list("abc", "\"abc\""), list("true", "\"true\""), list("", "\"\""),
    list(NA_character_, "null"), list(1, "1.0"), list(0i, "null"), list(as.raw(1), "null"),
    list(sum, "null"), list(globalenv(), "null"), list(quote(x), "null")
  )
  for (case in cases) {
    expect_identical(text_of(to_toon(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("vectors of length other than one are count headers with items", {
  expect_identical(text_of(to_toon(c(TRUE, NA, FALSE))), "[3]:\n  - true\n  - null\n  - false\n")
  expect_identical(text_of(to_toon(c(1, 2.5))), "[2]:\n  - 1.0\n  - 2.5\n")
  expect_identical(text_of(to_toon(c("a", "b"), indent = 4L)), "[2]:\n    - \"a\"\n    - \"b\"\n")
  expect_identical(text_of(to_toon(1:3, pretty = FALSE)), "[3]:- 1- 2- 3")
  expect_identical(text_of(to_toon(1:2, indent = 0L)), "[2]:\n- 1\n- 2\n")
  for (empty in list(integer(), logical(), double(), character())) {
    expect_identical(text_of(to_toon(empty)), "[0]:\n")
  }
  expect_identical(text_of(to_toon(c(a = 1L, b = 2L))), "[2]:\n  - 1\n  - 2\n")
  expect_identical(text_of(to_toon(matrix(1:2))), "[2]:\n  - 1\n  - 2\n")
})

test_that("doubles are written with 17 significant digits", {
  cases <- list(
    list(1, "1.0"), list(-0, "-0.0"), list(100, "100.0"), list(1.5, "1.5"),
    list(0.1, "0.10000000000000001"), list(3.14, "3.1400000000000001"),
    list(1e16, "10000000000000000.0"), list(1e17, "1e+17"), list(0.0001, "0.0001"),
    list(1e-5, "1.0000000000000001e-05"), list(1e300, "1.0000000000000001e+300"),
    list(.Machine$double.xmin, "2.2250738585072014e-308"), list(5e-324, "4.9406564584124654e-324")
  )
  for (case in cases) {
    expect_identical(text_of(to_toon(case[[1]])), case[[2]], label = format(case[[1]]))
  }
})

test_that("number text does not follow LC_NUMERIC", {
  with_comma_locale({
    expect_identical(text_of(to_toon(c(1.5, 0.1))), "[2]:\n  - 1.5\n  - 0.10000000000000001\n")
    expect_identical(text_of(to_toon(data.frame(x = 2.5))), "[1]{x}:\n  2.5\n")
  })
})

test_that("strict mode refuses non-finite doubles; otherwise they are null", {
  expect_error(to_toon(NaN), "^NaN values not allowed in strict mode$")
  # R's NA is a missing value, null as NA of every other type is.
  expect_identical(text_of(to_toon(NA_real_)), "null")
  # An element of a longer vector is named by its position.
  expect_error(to_toon(c(1, NaN)), "^NaN values not allowed in strict mode\n  Location: \\[2\\]$")
  for (x in list(NaN, NA_real_, c(1, NaN))) {
    expect_false(grepl("NaN|NA", text_of(to_toon(x, strict = FALSE))))
  }
  for (x in list(Inf, -Inf)) {
    expect_error(to_toon(x), "^Inf/-Inf values not allowed in strict mode$")
    expect_identical(text_of(to_toon(x, strict = FALSE)), "null")
  }
  expect_identical(text_of(to_toon(c(NA, 1), strict = FALSE)), "[2]:\n  - null\n  - 1.0\n")
  # Missing values of other types are quietly null even in strict mode.
  expect_identical(text_of(to_toon(c(NA, 1L))), "[2]:\n  - null\n  - 1\n")
})

test_that("strings are quoted and escaped byte by byte", {
  cases <- list(
    list("a\tb\"\\", "\"a\\tb\\\"\\\\\""),
    list("line\nbreak\r", "\"line\\nbreak\\r\""),
    list("\001\037\177", "\"\\u0001\\u001f\177\""),
    list("\033[1m", "\"\\u001b[1m\""),
    list("\u00e9", "\"\u00e9\""),
    list("42", "\"42\""),
    list("null", "\"null\"")
  )
  for (case in cases) {
    expect_identical(text_of(to_toon(case[[1]])), case[[2]], label = encodeString(case[[1]]))
  }
})

test_that("latin1 strings are written as UTF-8; bytes strings pass unchanged", {
  latin <- iconv("caf\u00e9", "UTF-8", "latin1")
  expect_identical(Encoding(latin), "latin1")
  out <- text_of(to_toon(latin))
  expect_identical(charToRaw(out), charToRaw("\"caf\u00e9\""))
  raw_bytes <- "a\xffb"
  Encoding(raw_bytes) <- "bytes"
  expect_identical(charToRaw(text_of(to_toon(raw_bytes))), as.raw(c(0x22, 0x61, 0xff, 0x62, 0x22)))
})

test_that("ALTREP vectors are read like plain ones", {
  expect_identical(text_of(to_toon(1:3)), "[3]:\n  - 1\n  - 2\n  - 3\n")
  expect_identical(text_of(to_toon(as.character(1:2))), "[2]:\n  - \"1\"\n  - \"2\"\n")
  expect_identical(text_of(to_toon(seq(1, 2, by = 0.5))), "[3]:\n  - 1.0\n  - 1.5\n  - 2.0\n")
})
