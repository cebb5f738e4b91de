# Lists and named lists: objects versus list arrays, keys, value placement.
# These are the native layout's tests: its writers write it throughout.
withr::local_options(wrenfold.format = "native")

worked <- list(id = 7L, scores = c(1.5, 2), flags = list(TRUE, NA), meta = list(ok = TRUE, n = NULL))
worked_lines <- c("id: 7", "scores: ", "[2]:", "  - 1.5", "  - 2.0", "flags: ", "[2]:",
                  "    - true", "    - null", "meta: ", "  ok: true", "  n: null")

test_that("the worked example comes out byte for byte, pretty and compact", {
  expect_identical(text_of(to_toon(worked)), paste0(paste(worked_lines, collapse = "\n"), "\n"))
  expect_identical(text_of(to_toon(worked, pretty = FALSE)), paste(trimws(worked_lines, "left"), collapse = ""))
  expect_identical(
    text_of(to_toon(worked, indent = 4L)),
    paste0(paste(c("id: 7", "scores: ", "[2]:", "    - 1.5", "    - 2.0", "flags: ", "[2]:",
                   "        - true", "        - null", "meta: ", "    ok: true", "    n: null"),
                 collapse = "\n"), "\n"))
})

test_that("lists without complete names are list arrays", {
  cases <- list(
    list(name = "empty unnamed list", x = list(), want = "[0]:\n"),
    list(name = "named empty list writes nothing", x = setNames(list(), character()), want = ""),
    list(name = "one element keeps its header", x = list(1L), want = "[1]:\n  - 1\n"),
    list(name = "NULL element", x = list(NULL), want = "[1]:\n  - null\n"),
    list(name = "named list as an item", x = list(list(a = 1)), want = "[1]:\n  -   a: 1.0\n\n"),
    # R pads a short names attribute with NA, which makes empty keys.
    list(name = "padded names", x = structure(list(1L, 2L), names = "a"), want = "a: 1\n\"\": 2\n"),
    list(name = "nested list items indent by depth", x = list(list(1L, 2L)),
         want = "[1]:\n  - [2]:\n    - 1\n    - 2\n\n"),
    list(name = "unsupported types are null", x = list(a = 1i, b = as.raw(1), c = sum, d = emptyenv()),
         want = "a: null\nb: null\nc: null\nd: null\n")
  )
  for (case in cases) expect_identical(text_of(to_toon(case$x)), case$want, label = case$name)
})

test_that("keys are quoted only when they must be", {
  cases <- list(
    list(key = "plain", out = "plain"),
    list(key = "a b", out = "\"a b\""),
    list(key = "x:y", out = "\"x:y\""),
    list(key = "say \"hi\"", out = "\"say \\\"hi\\\"\""),
    list(key = "a-b", out = "a-b"),
    # Keys the reader would take for a header or a comment are quoted.
    list(key = "[x]", out = "\"[x]\""),
    list(key = "#k", out = "\"#k\""),
    list(key = "//k", out = "\"//k\""),
    # Bare, a key with brackets or braces would read as a TOON 4.0 header.
    list(key = "x[1]", out = "\"x[1]\""),
    list(key = "a]b", out = "\"a]b\""),
    list(key = "f{x}", out = "\"f{x}\""),
    list(key = "}", out = "\"}\""),
    list(key = "trail\t", out = "\"trail\\t\""),
    list(key = "-lead", out = "-lead"),
    list(key = "back\\slash", out = "back\\slash"),
    list(key = "tab\tinside", out = "tab\tinside"),
    # Line breaks and a leading tab would change the document's structure.
    list(key = "x\nadmin: true", out = "\"x\\nadmin: true\""),
    list(key = "cr\rkey", out = "\"cr\\rkey\""),
    list(key = "\tlead", out = "\"\\tlead\"")
  )
  for (case in cases) {
    x <- setNames(list(1L), case$key)
    expect_identical(text_of(to_toon(x)), paste0(case$out, ": 1\n"), label = encodeString(case$key))
  }
})

test_that("NA and empty names are written as an empty quoted key", {
  x <- setNames(list(1L, 2L, 3L), c("a", NA, ""))
  expect_identical(text_of(to_toon(x)), "a: 1\n\"\": 2\n\"\": 3\n")
})

test_that("values start on the key's line or the next one as the layout says", {
  cases <- list(
    list(name = "character vector stays on the key line", x = list(tags = c("a", "b")),
         want = "tags: [2]:\n  - \"a\"\n  - \"b\"\n\n"),
    list(name = "empty vector", x = list(tags = integer()), want = "tags: [0]:\n\n"),
    list(name = "empty list", x = list(tags = list()), want = "tags: [0]:\n\n"),
    list(name = "NULL", x = list(a = NULL), want = "a: null\n"),
    list(name = "numeric vector header at column 0", x = list(a = list(b = 1:2)),
         want = "a: \n  b: \n[2]:\n  - 1\n  - 2\n"),
    list(name = "single-element list", x = list(a = list(1L)), want = "a: \n[1]:\n    - 1\n"),
    list(name = "factor of two", x = list(f = factor(c("x", "y"))),
         want = "f: \n[2]:\n    - \"x\"\n    - \"y\"\n"),
    list(name = "date scalar", x = list(d = as.Date("2024-03-15")), want = "d: \"2024-03-15\"\n")
  )
  for (case in cases) expect_identical(text_of(to_toon(case$x)), case$want, label = case$name)
})

test_that("POSIXlt is written as the list of its components", {
  lt <- as.POSIXlt("2024-03-15 10:20:30", tz = "UTC")
  out <- text_of(to_toon(lt, strict = FALSE))
  expect_match(out, "^sec: 30.0\nmin: 20\nhour: 10\n")
})

test_that("nesting is bounded instead of exhausting the stack", {
  nest <- function(n) {
    x <- 1L
    for (i in seq_len(n)) x <- list(x)
    x
  }
  expect_no_error(to_toon(nest(1000)))
  expect_error(to_toon(nest(1001)), "^Maximum nesting depth exceeded$")
  expect_error(to_toon(nest(1e5)), "^Maximum nesting depth exceeded$")
  named <- 1L
  for (i in 1:2000) named <- list(k = named)
  expect_error(to_toon(named), "^Maximum nesting depth exceeded$")
})

test_that("strict errors deep inside a value stop the whole encoding", {
  expect_error(to_toon(list(a = list(b = list(c(1, NaN))))),
               "^NaN values not allowed in strict mode\n  Location: \\$a\\$b\\[\\[1\\]\\]\\[2\\]$")
  expect_error(to_toon(list(`a b` = list(NaN))), "Location: \\$`a b`\\[\\[1\\]\\]$")
  expect_identical(text_of(to_toon(list(a = list(b = NaN)), strict = FALSE)), "a: \n  b: null\n")
})

test_that("sort_keys orders keys by unsigned bytes at every depth, ties kept in order", {
  out <- text_of(format_toon("b: 1\nB: 2\na: 3\nab: 4\n\u00e9: 5\n", sort_keys = TRUE))
  expect_identical(out, "B: 2\na: 3\nab: 4\nb: 1\n\u00e9: 5\n")
  nested <- text_of(format_toon("z:\n  y: 1\n  x: 2\na: 0\n", sort_keys = TRUE))
  expect_identical(nested, "a: 0\nz: \n  x: 2\n  y: 1\n")
  expect_identical(text_of(format_toon("z:\n  y: 1\n  x: 2\na: 0\n")), "z: \n  y: 1\n  x: 2\na: 0\n")
  # A header naming a field twice gives rows with a repeated key.
  ties <- text_of(format_toon("[1]{a,b,a}:\n  1,2,3\n", sort_keys = TRUE, format = "native"))
  expect_match(ties, "a: 1\n  a: 3\n  b: 2\n", fixed = TRUE)
})
