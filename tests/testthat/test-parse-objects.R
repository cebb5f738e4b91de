# Objects, values and the document driver, through from_toon().

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon <- native_reader(wrenfold::from_toon)
read_toon <- native_reader(wrenfold::read_toon)
validate_toon <- native_reader(wrenfold::validate_toon)

test_that("documents parse into the values their layout says", {
  cases <- list(
    list(name = "scalars", text = "a: 1\nb: x\nc: true\n",
         want = list(a = 1L, b = "x", c = TRUE)),
    list(name = "nested object", text = "outer:\n  x: 1\n", want = list(outer = list(x = 1L))),
    list(name = "key alone at the end is NULL", text = "outer:\n", want = list(outer = NULL)),
    list(name = "key alone before a sibling", text = "outer:\nb: 2\n",
         want = list(outer = NULL, b = 2L)),
    list(name = "single value", text = "42", want = 42L),
    list(name = "null root", text = "null\n", want = NULL),
    list(name = "quoted key and value", text = "\"a:b\": \"x: y\"\n", want = list(`a:b` = "x: y")),
    list(name = "first line indented", text = "   a: 1\n   b: 2\n", want = list(a = 1L, b = 2L)),
    list(name = "blank lines and comments anywhere",
         text = "# head\na: 1 # one\n\n  \n// mid\nb: 2\n", want = list(a = 1L, b = 2L)),
    list(name = "objects in a list", text = "- \n  a: 1\n- \n  b: 2\n- x\n",
         want = list(list(a = 1L), list(b = 2L), "x")),
    list(name = "key lines as list items stay text", text = "- a: 1\n- b: 2\n",
         want = list(list(a = 1L), list(b = 2L))),
    list(name = "empty item is null", text = "- \n- 1\n", want = c(NA, 1L)),
    list(name = "empty items before an object", text = "- \n- \n  a: 1\n",
         want = list(NULL, list(a = 1L))),
    list(name = "array value after a key", text = "key: [2]:\n  - x\n  - y\n",
         want = list(key = c("x", "y"))),
    list(name = "tab after the key is not indentation", text = "a:\t1\n", want = list(a = 1L)),
    list(name = "large whole numbers are doubles", text = "a: 2147483648\nb: -2147483648\n",
         want = list(a = 2147483648, b = -2147483648)),
    list(name = "escapes", text = "s: \"a\\tb\\u00e9\\n\"\n", want = list(s = "a\tb\u00e9\n"))
  )
  for (case in cases) {
    expect_identical(from_toon(case$text), case$want, label = case$name)
  }
})

test_that("strict and lenient reading differ where the rules say", {
  cases <- list(
    list(name = "bare word root", text = "hello\n", strict = "Invalid value: hello",
         loose = "hello"),
    list(name = "bare word under a key", text = "a:\n  two words\n",
         strict = "Invalid value: two words", loose = list(a = "two words")),
    list(name = "bare word as a key value is kept", text = "a: +1\n", strict = list(a = "+1"),
         loose = list(a = "+1")),
    list(name = "malformed escape", text = "a: \"x\\qy\"\n", strict = list(a = "\"x\\qy\""),
         loose = list(a = "x\\qy")),
    list(name = "NaN", text = "- nan\n- 1.5\n", strict = list("nan", 1.5), loose = c(NaN, 1.5)),
    list(name = "infinities", text = "a: -Infinity\n", strict = list(a = "-Infinity"),
         loose = list(a = -Inf)),
    list(name = "header after a key", text = "key: [2]:\n  - x\n  - y\n",
         strict = list(key = c("x", "y")), loose = list(key = "[2]:"),
         loose_warning = "Unexpected line 2: it and the lines after it were not read"),
    list(name = "tab indentation", text = "a:\n\tb: 1\n",
         strict = "Tab characters not allowed in indentation (strict mode)",
         loose = list(a = list(b = 1L)))
  )
  for (case in cases) {
    for (mode in c("strict", "loose")) {
      want <- case[[mode]]
      run <- function() from_toon(case$text, strict = mode == "strict")
      label <- paste(case$name, mode)
      if (is.character(want) && length(want) == 1L && grepl("^(Invalid|Tab)", want)) {
        expect_error(run(), want, fixed = TRUE, label = label)
      } else if (mode == "loose" && !is.null(case$loose_warning)) {
        expect_warning(got <- run(), case$loose_warning, fixed = TRUE)
        expect_identical(got, want, label = label)
      } else {
        expect_identical(run(), want, label = label)
      }
    }
  }
})

test_that("an invalid value reports its line", {
  expect_identical(error_text(from_toon("a:\n  b:\n    two words\n")),
                   at_place("Invalid value: two words", 3, 5, "    two words"))
  # A form feed alone is a value line with an empty value.
  expect_identical(error_text(from_toon("\f", strict = FALSE)),
                   at_place("Invalid value: ", 1, 2, "\\x0c", caret = 5))
})

test_that("a line that fits nowhere is an error, or a warning when not strict; never dropped", {
  path <- test_path("fixtures", "trailing-lines-ignored.toon")
  expect_error(read_toon(path), "^Unexpected line\n  File: .*\n  Location: line 2, column 3")
  expect_false(validate_toon(path, is_file = TRUE))
  expect_warning(got <- read_toon(path, strict = FALSE), "^Unexpected line 2: ")
  expect_identical(got, list(a = 1L))
  cases <- list(
    list(text = "a: 1\nb: 2\n  c: 3\nd: 4\n", line = 3L),
    list(text = "42\n43\nx: 1\n", line = 2L),
    list(text = "- 1\n  - 2\n", line = 2L),
    list(text = "a: 1\n- 2\n", line = 2L),
    list(text = "a:\n    b: 1\n  c: 2\nd: 3\n", line = 3L)
  )
  for (case in cases) {
    e <- tryCatch(from_toon(case$text), wrenfold_parse_error = function(e) e)
    expect_identical(e$line, case$line, label = case$text)
    expect_identical(attr(validate_toon(case$text), "error")$line, case$line, label = case$text)
  }
  expect_silent(tryCatch(from_toon("a: 1\n  b: 2\nc: 3\n"), error = function(e) NULL))
})

test_that("documents without a value give NULL", {
  for (text in list("", "\n\n", "# only\n// comments\n", "   \n", character()))
    expect_null(from_toon(text), label = deparse(text))
})

test_that("repeated keys: last wins, moved to the end, one warning per object", {
  expect_warning(got <- read_toon(test_path("fixtures", "duplicate-keys.toon")),
                 "^Duplicate keys found: a \\(2 times\\)$")
  expect_identical(got, list(b = 2L, a = 3L))
  w <- character()
  got <- withCallingHandlers(
    from_toon("x:\n  k: 1\n  k: 2\n  k: 3\ny: 1\ny: 2\nz: 0\n"),
    warning = function(cnd) {
      w <<- c(w, conditionMessage(cnd))
      invokeRestart("muffleWarning")
    })
  expect_identical(got, list(x = list(k = 3L), y = 2L, z = 0L))
  # Inner objects finish first.
  expect_identical(w, c("Duplicate keys found: k (3 times)", "Duplicate keys found: y (2 times)"))
})

test_that("repeated keys fail when not allowed", {
  expect_identical(error_text(from_toon("a: 1\na: 2\n", allow_duplicate_keys = FALSE)),
                   at_place("Duplicate key: a", 2, 1, "a: 2"))
  expect_error(read_toon(test_path("fixtures", "duplicate-keys.toon"), allow_duplicate_keys = FALSE),
               "Duplicate key: a\n  File: .*duplicate-keys.toon\n  Location: line 3, column 1\n")
})

test_that("a key repeated many times in one object stays linear and exact", {
  n <- 50000L
  text <- paste0(c(sprintf("k%d: %d", 1:20, 1:20), rep(c("a: 1", "k3: 2"), n), "a: last"),
                 collapse = "\n")
  expect_warning(got <- from_toon(text),
                 sprintf("^Duplicate keys found: k3 \\(%d times\\), a \\(%d times\\)$", n + 1L, n + 1L))
  expect_identical(names(got), c(sprintf("k%d", c(1:2, 4:20)), "k3", "a"))
  expect_identical(got$a, "last")
})

test_that("nesting deeper than 1000 levels is an error, not a crash", {
  # Each level is an empty list item one space deeper than the one before:
  # 30000 levels take about 450 MB of indentation. Built as raw bytes.
  depth <- 30000L
  line_length <- 0:(depth - 1L) + 3L
  ends <- cumsum(line_length)
  doc <- rep(as.raw(0x20), ends[depth])
  doc[ends - 2L] <- charToRaw("-")
  doc[ends] <- charToRaw("\n")
  expect_error(from_toon(doc), "^Maximum nesting depth exceeded\n  Location: line 1001, column 1001\n")
  rm(doc)
  # The bound itself: 1000 levels parse.
  ok <- paste0(strrep(" ", 0:999), "- ", collapse = "\n")
  got <- from_toon(ok)
  depth <- 0L
  while (is.list(got)) {
    depth <- depth + 1L
    got <- got[[1L]]
  }
  expect_identical(depth, 1000L)
  keys <- paste0(strrep(" ", 0:1000), "k:", collapse = "\n")
  expect_error(from_toon(keys), "^Maximum nesting depth exceeded\n  Location: line 1001, column 1001\n")
})

test_that("warnings raised while the tree is alive obey warn = 2", {
  old <- options(warn = 2)
  on.exit(options(old))
  for (i in 1:50) {
    expect_error(from_toon("a: 1\na: 2\nb:\n  - 1\n"), "Duplicate keys found: a")
    expect_error(read_toon(test_path("fixtures", "count-mismatch.toon")), "Declared \\[3\\]")
  }
  expect_identical(from_toon("a: 1\n"), list(a = 1L))
})

test_that("messages with percent signs reach R unchanged", {
  expect_error(from_toon("100%s%d%n\n"), "Invalid value: 100%s%d%n", fixed = TRUE)
  path <- file.path(tempdir(), "no-such-%d-%s.toon")
  expect_error(routine("C_read_toon", path, TRUE, TRUE, TRUE, TRUE),
               paste0("Cannot open file: ", path), fixed = TRUE)
  expect_warning(from_toon("%s: 1\n%s: 2\n"), "Duplicate keys found: %s (2 times)", fixed = TRUE)
})

test_that("the wrappers check their arguments", {
  expect_error(from_toon(1), "`x` must be a character vector without NA or a raw vector")
  expect_error(from_toon(NA_character_), "`x`")
  expect_error(from_toon(list("a")), "`x`")
  expect_error(from_toon("a: 1", strict = NA), "`strict`")
  expect_error(from_toon("a: 1", simplify = "yes"), "`simplify`")
  expect_error(from_toon("a: 1", allow_comments = 1), "`allow_comments`")
  expect_error(from_toon("a: 1", allow_duplicate_keys = c(TRUE, TRUE)), "`allow_duplicate_keys`")
  expect_error(read_toon(file.path(tempdir(), "missing.toon")), "`file` does not exist")
  expect_error(read_toon(tempdir()), "`file` is a directory")
  expect_error(read_toon(c("a", "b")), "`file` must be a single string")
})
