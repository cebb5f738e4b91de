# The conversion of parsed values into R, raw and character input, files,
# and format_toon().

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon <- native_reader(wrenfold::from_toon)
read_toon <- native_reader(wrenfold::read_toon)
format_toon <- native_reader(wrenfold::format_toon)

test_that("arrays simplify to atomic vectors only when all items share one kind", {
  cases <- list(
    list(name = "ints", items = c("1", "2", "3"), want = 1:3),
    list(name = "int and double stay a list", items = c("1", "2.5", "3"), want = list(1L, 2.5, 3L)),
    list(name = "doubles", items = c("1.5", "2.0"), want = c(1.5, 2)),
    list(name = "bools with null", items = c("true", "null", "false"), want = c(TRUE, NA, FALSE)),
    list(name = "strings with nulls", items = c("null", "x", "null"),
         want = c(NA_character_, "x", NA_character_)),
    list(name = "ints with null", items = c("null", "7"), want = c(NA_integer_, 7L)),
    list(name = "doubles with null", items = c("0.5", "null"), want = c(0.5, NA_real_)),
    list(name = "all null", items = c("null", "null"), want = list(NULL, NULL)),
    list(name = "string and int", items = c("a", "1"), want = list("a", 1L)),
    list(name = "quoted number is a string", items = c("\"1\"", "x"), want = c("1", "x"))
  )
  for (case in cases) {
    text <- paste0("[", length(case$items), "]:\n", paste0("  - ", case$items, "\n", collapse = ""))
    expect_identical(from_toon(text), case$want, label = case$name)
    expect_identical(from_toon(text, simplify = FALSE),
                     lapply(case$items, function(i) from_toon(paste0("- ", i))[[1L]]),
                     label = paste(case$name, "unsimplified"))
  }
  expect_identical(from_toon("[0]:\n"), list())
})

test_that("a container item keeps the array a list; nested arrays simplify on their own", {
  got <- from_toon("- 1\n- \n  - a\n  - b\n- 2\n")
  expect_identical(got, list(1L, c("a", "b"), 2L))
  got <- from_toon("- \n  x: 1\n- 1\n")
  expect_identical(got, list(list(x = 1L), 1L))
  # A container after mixed kinds decides too.
  expect_identical(from_toon("- a\n- 1\n- \n  - 1\n  - 2\n"), list("a", 1L, 1:2))
  expect_identical(from_toon("- 1\n- 2\n", simplify = FALSE), list(1L, 2L))
  expect_identical(from_toon("a: 1\nb:\n  - x\n  - y\n"), list(a = 1L, b = c("x", "y")))
  expect_identical(from_toon("a: 1\nb:\n  - x\n  - y\n", simplify = FALSE),
                   list(a = 1L, b = list("x", "y")))
})

test_that("text is marked UTF-8; an escaped NUL is refused, or dropped when not strict", {
  got <- from_toon("k\u00e9y: \"caf\u00e9\"\n")
  expect_identical(Encoding(names(got)), "UTF-8")
  expect_identical(Encoding(got[[1L]]), "UTF-8")
  expect_identical(got, setNames(list("caf\u00e9"), "k\u00e9y"))
  expect_error(from_toon("s: \"a\\u0000b\"\n"), "NUL", class = "wrenfold_parse_error")
  expect_warning(got <- from_toon("s: \"a\\u0000b\"\n", strict = FALSE), "NUL characters dropped")
  expect_identical(got, list(s = "ab"))
  expect_warning(got <- from_toon("- \"\\u00e9\"\n- \"\\u0000\"\n", strict = FALSE), "Line 2: NUL")
  expect_identical(got, c("\u00e9", ""))
})

test_that("raw vectors are parsed whole; a NUL byte is refused, or dropped when not strict", {
  bytes <- c(charToRaw("a: x"), as.raw(0), charToRaw("y\nb: 2\n"))
  expect_error(from_toon(bytes), "NUL byte", class = "wrenfold_parse_error")
  expect_warning(got <- from_toon(bytes, strict = FALSE), "Line 1: NUL characters dropped")
  expect_identical(got, list(a = "xy", b = 2L))
  expect_identical(from_toon(charToRaw("a: 1\nb: 2")), list(a = 1L, b = 2L))
  expect_null(from_toon(raw()))
  # A character string ends at its NUL anyway; raw input gives the same bytes
  # as the text they spell.
  text <- "[2]{id,name}:\n  1,Ada\n  2,\"Grace, H\"\n"
  expect_identical(from_toon(charToRaw(text)), from_toon(text))
})

test_that("a character vector of lines is joined with line feeds", {
  lines <- c("a: 1", "b:", "  - x", "  - y")
  expect_identical(from_toon(lines), list(a = 1L, b = c("x", "y")))
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  writeLines(lines, path)
  expect_identical(from_toon(readLines(path)), read_toon(path))
})

test_that("read_toon reads files, CRLF included, and expands ~", {
  expect_identical(read_toon(test_path("fixtures", "crlf-line-ends.toon")),
                   list(a = 1L, b = c("x", "y")))
  home <- normalizePath("~", mustWork = FALSE)
  skip_if_not(dir.exists(home) && file.access(home, 2) == 0)
  path <- tempfile("wrenfold-", tmpdir = home)
  on.exit(unlink(path))
  writeLines("a: 1", path)
  expect_identical(read_toon(file.path("~", basename(path))), list(a = 1L))
})

test_that("a file larger than the read buffer parses like the same text", {
  i <- 0:149999
  keys <- paste0("key", i, strrep("k", i %% 97))
  text <- paste0(keys, ":\n  inner", i %% 13, ": ", i, "\n", collapse = "")
  expect_gt(nchar(text), 2 * 4194304)
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  writeBin(charToRaw(text), path)
  from_file <- read_toon(path)
  expect_identical(from_file, from_toon(text))
  expect_identical(names(from_file), keys)
})

test_that("a missing file is an error that names it", {
  path <- file.path(tempdir(), "no-such-file.toon")
  expect_error(routine("C_read_toon", path, TRUE, TRUE, TRUE, TRUE),
               paste0("^Cannot open file: ", path, "\n  File: ", path, "$"))
  expect_error(routine("C_read_toon", tempdir(), TRUE, TRUE, TRUE, TRUE), "^Cannot open file: ")
  expect_error(routine("C_read_toon", character(), TRUE, TRUE, TRUE, TRUE),
               "^invalid 'path' argument$")
  expect_error(routine("C_from_toon", 1L, TRUE, TRUE, TRUE, TRUE), "^invalid 'text' argument$")
})

test_that("format_toon writes canonical text", {
  out <- format_toon("b: 1\na:\n  z: true\n  y: x\n", sort_keys = TRUE, to = "native")
  expect_s3_class(out, "toon")
  expect_identical(text_of(out), "a: \n  y: \"x\"\n  z: true\nb: 1\n")
  expect_identical(text_of(format_toon("b: 1\na:\n  z: true\n  y: x\n", to = "native")),
                   "b: 1\na: \n  z: true\n  y: \"x\"\n")
  expect_identical(text_of(format_toon("a:\n  b:\n    c: 1\n", indent = 4L, to = "native")),
                   "a: \n    b: \n        c: 1\n")
  # The default is TOON 4.0, canonical.
  expect_identical(text_of(format_toon("b: 1\na:\n  z: true\n  y: \"x\"\n", sort_keys = TRUE)),
                   "a:\n  y: x\n  z: true\nb: 1")
  # Arrays become lists: no simplification, and no warnings raised.
  expect_silent(out <- format_toon("a: 1\na: 2\nb: [5]: x\n", to = "native", format = "native"))
  expect_identical(text_of(out), "a: 2\nb: [0]:\n\n")
  expect_identical(text_of(format_toon("[2]{x,y}:\n  1, 2\n  3, 4\n", sort_keys = TRUE, to = "native")),
                   text_of(to_toon(list(list(x = 1L, y = 2L), list(x = 3L, y = 4L)), format = "native")))
  expect_identical(attributes(routine("C_format_toon", "a: 1", FALSE, 2L, FALSE, TRUE)), NULL)
})

test_that("format_toon writes documents as deep as the parser reads", {
  keys <- function(levels) paste0(strrep(" ", seq_len(levels) - 1L), "k:", collapse = "\n")
  out <- text_of(format_toon(keys(1000L), indent = 1L))
  expect_identical(from_toon(out), from_toon(keys(1000L)))
  expect_error(format_toon(keys(1001L)), "^Maximum nesting depth exceeded\n  Location: line 1001, column 1001\n")
})

test_that("format_toon reads files and reports errors", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  writeLines(c("b: 1", "# note", "a: 2"), path)
  expect_identical(text_of(format_toon(path, is_file = TRUE, sort_keys = TRUE)), "a: 2\nb: 1")
  expect_identical(text_of(format_toon(path, is_file = TRUE, sort_keys = TRUE, to = "native")), "a: 2\nb: 1\n")
  # Without comments, under the native rules, the "#" line is a bare value
  # that fits nowhere.
  expect_error(format_toon(path, is_file = TRUE, allow_comments = FALSE, format = "native"),
               "^Unexpected line\n  File: ")
  expect_identical(error_text(format_toon("a:\n  two words\n", format = "native")),
                   at_place("Invalid value: two words", 2, 3, "  two words"))
  expect_identical(error_text(format_toon("a:\n  two words\n", format = "auto")),
                   at_place("Missing colon after key", 2, 3, "  two words"))
  expect_error(format_toon(file.path(tempdir(), "nope.toon"), is_file = TRUE), "`x` does not exist")
  expect_error(routine("C_format_toon", file.path(tempdir(), "nope.toon"), TRUE, 2L, FALSE, TRUE),
               "^Cannot open file: ")
  expect_error(format_toon("a: 1", indent = -1), "`indent`")
  expect_error(format_toon("a: 1", sort_keys = NA), "`sort_keys`")
  expect_error(format_toon(charToRaw("a: 1")), "`x`")
})
