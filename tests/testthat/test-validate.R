# validate_toon(): TRUE, or FALSE with the error's details.

# The native layout's rules: pinned, whatever "auto" would make of the text.
validate_toon <- native_reader(wrenfold::validate_toon)

error_of <- function(x) attr(x, "error", exact = TRUE)

test_that("valid documents give a bare TRUE", {
  for (text in c("a: 1\n", "42", "[2]:\n  - 1\n", "a: 1\na: 2\n", "[5]{a}:\n  1\n")) {
    got <- validate_toon(text)
    expect_identical(got, TRUE, label = text)
  }
  # Warnings are not raised.
  expect_silent(validate_toon("a: 1\na: 2\n[3]: x\n"))
})

test_that("invalid documents give FALSE with the error's details", {
  cases <- list(
    list(name = "empty", text = "", message = "Failed to parse TOON", line = NA_integer_),
    list(name = "comment only", text = "# just this\n\n", message = "Failed to parse TOON",
         line = NA_integer_),
    list(name = "tab in strict mode", text = "a:\n\tb: 1\n",
         message = "Tab characters not allowed in indentation (strict mode)", line = 2L,
         column = 1L, snippet = "\\tb: 1"),
    list(name = "repeated key", text = "a: 1\na: 2\n", dups = FALSE,
         message = "Duplicate key: a", line = 2L, column = 1L, snippet = "a: 2"),
    list(name = "invalid value", text = "a:\n  b:\n    two words\n",
         message = "Invalid value: two words", line = 3L, column = 5L, snippet = "    two words"),
    list(name = "percent sign", text = "100%s\n", message = "Invalid value: 100%s", line = 1L,
         column = 1L, snippet = "100%s"),
    list(name = "too deep", text = paste0(strrep(" ", 0:1000), "- ", collapse = "\n"),
         message = "Maximum nesting depth exceeded", line = 1001L, column = 1001L,
         snippet = paste0("...", strrep(" ", 36), "- "))
  )
  for (case in cases) {
    got <- validate_toon(case$text, allow_duplicate_keys = !isFALSE(case$dups))
    expect_false(got, label = case$name)
    expect_identical(names(attributes(got)), "error", label = case$name)
    err <- error_of(got)
    expect_identical(err, list(type = "parse_error", message = case$message, line = case$line,
                               column = case$column %||% NA_integer_,
                               snippet = case$snippet %||% NA_character_,
                               file = NA_character_),
                     label = case$name)
  }
  expect_identical(Encoding(error_of(validate_toon("\u00e9 x\n"))$message), "UTF-8")
})

test_that("the options change the answer", {
  expect_true(validate_toon("a:\n\tb: 1\n", strict = FALSE))
  expect_true(validate_toon("a: 1\na: 2\n", allow_duplicate_keys = TRUE))
  expect_false(validate_toon("a: 1\na: 2\n", allow_duplicate_keys = FALSE))
  expect_true(validate_toon("hello\n", strict = FALSE))
  expect_false(validate_toon("# c\n", allow_comments = TRUE))
  expect_false(validate_toon("# c\n", allow_comments = FALSE))
  expect_true(validate_toon("# c: 1\n", allow_comments = FALSE))
})

test_that("files: a missing one is an answer, and errors name the file", {
  missing <- file.path(tempdir(), "no-such-%d.toon")
  got <- validate_toon(missing, is_file = TRUE)
  expect_false(got)
  expect_identical(error_of(got)$message, paste0("Cannot open file: ", missing))
  expect_identical(error_of(got)$file, missing)
  expect_identical(error_of(got)$line, NA_integer_)

  tab <- test_path("fixtures", "tab-indent.toon")
  got <- validate_toon(tab, is_file = TRUE)
  expect_identical(error_of(got)$line, 2L)
  expect_identical(error_of(got)$file, tab)
  expect_true(validate_toon(tab, is_file = TRUE, strict = FALSE))

  empty <- tempfile(fileext = ".toon")
  on.exit(unlink(empty))
  writeLines(c("", "# nothing"), empty)
  got <- validate_toon(empty, is_file = TRUE)
  expect_identical(error_of(got)$message, "Failed to parse TOON")
  expect_identical(error_of(got)$file, empty)

  got <- validate_toon(test_path("fixtures", "duplicate-keys.toon"), is_file = TRUE,
                       allow_duplicate_keys = FALSE)
  expect_identical(error_of(got)$line, 3L)
  expect_true(validate_toon(test_path("fixtures", "duplicate-keys.toon"), is_file = TRUE))
})

test_that("the routine's result never shares R's own FALSE", {
  got <- validate_toon("")
  expect_false(got)
  expect_null(attributes(FALSE))
  expect_null(attributes(identical(1, 2)))
})

test_that("the wrapper checks its arguments", {
  expect_identical(validate_toon(c("a: 1", "b: 2")), TRUE)
  expect_error(validate_toon(1), "`x`")
  expect_error(validate_toon("a", is_file = NA), "`is_file`")
  expect_error(validate_toon(c("a", "b"), is_file = TRUE), "`x` must be a single string")
  expect_error(validate_toon("a", strict = "no"), "`strict`")
  expect_error(routine("C_validate_toon", character(), FALSE, TRUE, TRUE, TRUE),
               "^invalid 'input' argument$")
})
