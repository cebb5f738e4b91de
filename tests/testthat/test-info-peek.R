# toon_info() and toon_peek().

# The native layout's rules: pinned, whatever "auto" would make of the text.
toon_info <- native_reader(wrenfold::toon_info)
toon_peek <- native_reader(wrenfold::toon_peek)

# A file in the session's temporary directory, removed with it.
write_lines_tmp <- function(lines) {
  path <- tempfile(fileext = ".toon")
  writeLines(lines, path)
  path
}

test_that("toon_info counts arrays, objects and arrays of objects", {
  cases <- list(
    list(name = "key with three objects", lines = readLines(test_path("fixtures", "array-of-objects.toon")),
         want = list(array_count = 1L, object_count = 4L, has_tabular = TRUE, declared_rows = 3L)),
    list(name = "side by side, the later wins",
         lines = c("a:", "  [3]{x}:", "    1", "    2", "    3",
                   "b:", "  [5]{x}:", "    1", "    2", "    3", "    4", "    5"),
         want = list(array_count = 2L, object_count = 9L, has_tabular = TRUE, declared_rows = 5L)),
    list(name = "nested, the inner wins",
         lines = c("[2]:", "  - ", "    inner:", sprintf("      [7]{x}:"), sprintf("        %d", 1:7),
                   "  - ", "    y: 1"),
         want = list(array_count = 2L, object_count = 9L, has_tabular = TRUE, declared_rows = 7L)),
    list(name = "objects mixed with scalars", lines = c("- ", "  a: 1", "- 2"),
         want = list(array_count = 1L, object_count = 1L, has_tabular = FALSE, declared_rows = NA_integer_)),
    list(name = "empty arrays", lines = c("a: [0]{x}:", "b: [2]:"),
         want = list(array_count = 2L, object_count = 1L, has_tabular = FALSE, declared_rows = NA_integer_)),
    list(name = "root object of scalars", lines = c("a: 1", "b: x"),
         want = list(array_count = 0L, object_count = 1L, has_tabular = FALSE, declared_rows = NA_integer_)),
    list(name = "scalar", lines = "42",
         want = list(array_count = 0L, object_count = 0L, has_tabular = FALSE, declared_rows = NA_integer_)),
    list(name = "empty document", lines = "# nothing",
         want = list(array_count = 0L, object_count = 0L, has_tabular = FALSE, declared_rows = NA_integer_))
  )
  for (case in cases) {
    path <- write_lines_tmp(case$lines)
    expect_identical(toon_info(path), case$want, label = case$name)
  }
})

test_that("toon_info reports parse errors and raises no warnings", {
  path <- write_lines_tmp(c("a: 1", "a: 2", "b: [3]{x}:", "  1"))
  expect_silent(got <- toon_info(path))
  expect_identical(got$declared_rows, 1L)
  bad <- write_lines_tmp(c("a:", "  two words"))
  expect_error(toon_info(bad), paste0("^Invalid value: two words\n  File: .*\n  Location: line 2, column 3\n"))
  expect_identical(toon_info(write_lines_tmp("# c: 1"), allow_comments = FALSE)$object_count, 1L)
  missing <- file.path(tempdir(), "nope.toon")
  expect_error(toon_info(missing), "`file` does not exist")
  expect_error(routine("C_toon_info", missing, TRUE),
               paste0("^Cannot open file: ", missing, "\n  File: ", missing, "$"))
})

test_that("toon_peek guesses the shape from the first lines", {
  cases <- list(
    list(name = "four-line example", lines = readLines(test_path("fixtures", "peek-four-lines.toon")),
         type = "object", keys = c("name", "id", "tags[2]")),
    list(name = "root tabular header", lines = c("[2]{a,b}:", "  1,2", "  3,4"),
         type = "tabular_array", keys = character()),
    list(name = "root list header", lines = c("[2]:", "  - 1", "  - 2"),
         type = "array", keys = character()),
    list(name = "a list", lines = c("- 1", "- 2"), type = "array", keys = character()),
    list(name = "comments before the type", lines = c("", "  ", "# comment: here", "// x: y", "a: 1"),
         type = "object", keys = "a"),
    list(name = "a comment after the type adds a key",
         lines = c("a: 1", "# note: x", "  b: 2", "", "c"), type = "object", keys = c("a", "# note")),
    list(name = "seven keys give five", lines = sprintf("k%d: %d", 1:7, 1:7),
         type = "object", keys = sprintf("k%d", 1:5)),
    list(name = "indented first key", lines = c("  key one  : 1", "two\t: 2"),
         type = "object", keys = c("key one", "two")),
    list(name = "quoted key kept as written", lines = "\"a b\": 1",
         type = "object", keys = "\"a b\""),
    list(name = "a line without a colon", lines = c("hello", "x: 1"), type = "object", keys = "x"),
    list(name = "nothing meaningful", lines = c("hello", "# c"), type = "unknown", keys = character())
  )
  for (case in cases) {
    path <- write_lines_tmp(case$lines)
    got <- toon_peek(path)
    expect_identical(names(got), c("type", "first_keys", "preview"), label = case$name)
    expect_identical(got$type, case$type, label = case$name)
    expect_identical(got$first_keys, case$keys, label = case$name)
    expect_identical(got$preview, head(case$lines, 10L), label = case$name)
  }
})

test_that("toon_peek previews at most n lines", {
  path <- write_lines_tmp(sprintf("k%d: %d", 1:20, 1:20))
  expect_identical(toon_peek(path)$preview, sprintf("k%d: %d", 1:10, 1:10))
  expect_identical(toon_peek(path, n = 3L)$preview, sprintf("k%d: %d", 1:3, 1:3))
  expect_identical(toon_peek(path, n = 3L)$first_keys, sprintf("k%d", 1:3))
  expect_identical(toon_peek(path, n = 0L),
                   list(type = "unknown", first_keys = character(), preview = character()))
  for (n in list(-1L, NA_integer_)) {
    expect_identical(routine("C_toon_peek", path, n, NULL)$preview, character(), label = deparse(n))
  }
  # The third argument is never read.
  expect_identical(routine("C_toon_peek", path, 2L, "anything"), toon_peek(path, n = 2L))
  crlf <- toon_peek(test_path("fixtures", "crlf-line-ends.toon"))
  expect_identical(crlf$preview, c("a: 1", "b:", "  - x", "  - y"))
  expect_identical(Encoding(toon_peek(write_lines_tmp("\u00e9: 1"))$first_keys), "UTF-8")
})

test_that("toon_peek on a file that cannot be opened gives the reader's message", {
  missing <- file.path(tempdir(), "no-such-%s.toon")
  expect_error(toon_peek(missing), "`file` does not exist")
  got <- tryCatch(routine("C_toon_peek", missing, 10L, NULL), error = conditionMessage)
  expect_identical(got, paste0("Cannot open file: ", missing))
  expect_error(routine("C_toon_peek", tempdir(), 10L, NULL), "^Cannot open file: ")
  path <- write_lines_tmp("a: 1")
  expect_error(toon_peek(path, n = -1), "`n`")
  expect_error(toon_peek(path, n = "a"), "`n`")
})
