# The two layouts through the readers: TOON 4.0 documents in "standard" and
# "auto", how "auto" decides (a native form, or TOON 4.0 and its errors), the
# native writer's documents unchanged under "auto", and the R values TOON 4.0
# documents become.

test_that("TOON 4.0 documents read as their layout says", {
  cases <- list(
    list(name = "root table", text = "users[2]{id,name}:\n  1,Alice\n  2,Bob\n",
         want = list(users = data.frame(id = 1:2, name = c("Alice", "Bob")))),
    list(name = "keyless root table", text = "[2]{id,name}:\n  1,Alice\n  2,Bob\n",
         want = data.frame(id = 1:2, name = c("Alice", "Bob"))),
    list(name = "inline array", text = "tags[3]: a,b,c\n", want = list(tags = c("a", "b", "c"))),
    list(name = "pipe and tab delimiters", text = "a[2|]: x,1|y\nb[2\t]: 1\t2\n",
         want = list(a = c("x,1", "y"), b = 1:2)),
    list(name = "numbers and strings stay a list", text = "m[3]: 1,x,2.5\n", want = list(m = list(1L, "x", 2.5))),
    list(name = "integers and doubles are doubles", text = "m[3]: 1,2.5,null\n", want = list(m = c(1, 2.5, NA))),
    list(name = "objects as list items", text = "items[2]:\n  - id: 1\n    name: First\n  - id: 2\n    extra: true\n",
         want = list(items = data.frame(id = 1:2, name = c("First", NA), extra = c(NA, TRUE)))),
    list(name = "mixed list", text = "items[3]:\n  - 1\n  - a: 1\n  - text\n",
         want = list(items = list(1L, list(a = 1L), "text"))),
    list(name = "arrays of arrays", text = "pairs[2]:\n  - [2]: 1,2\n  - [2]: 3,4\n",
         want = list(pairs = list(1:2, 3:4))),
    list(name = "keyed table", text = "users[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo\n",
         want = list(users = list(alice = list(age = 30L, city = "Berlin"), bob = list(age = 25L, city = "Oslo")))),
    list(name = "nested field groups", text = "o[2]{id,c{n,k}}:\n  1,Ada,DK\n  2,Bob,UK\n",
         want = list(o = structure(list(id = 1:2, c = data.frame(n = c("Ada", "Bob"), k = c("DK", "UK"))),
                                   class = "data.frame", row.names = c(NA, -2L)))),
    list(name = "empty array and object", text = "a: []\nb:\n", want = list(a = list(), b = setNames(list(), character()))),
    list(name = "number grammar", text = "a[5]: 05,.5,+5,nan,-0\n", want = list(a = list("05", ".5", "+5", "nan", 0L))),
    list(name = "comments anywhere", text = "# head\na:\n  # inside\n  b: 1\n", want = list(a = list(b = 1L)))
  )
  for (case in cases) {
    expect_identical(from_toon(case$text, format = "standard"), case$want, label = case$name)
    # None shows a native form, so "auto" reads it the same.
    expect_identical(from_toon(case$text), case$want, label = paste(case$name, "(auto)"))
  }
  expect_identical(from_toon("users[2]{id,name}:\n  1,Alice\n  2,Bob\n", simplify = FALSE),
                   list(users = list(list(id = 1L, name = "Alice"), list(id = 2L, name = "Bob"))))
})

test_that("strict TOON 4.0 errors name their line", {
  cases <- list(
    list(text = "tags[5]: a,b,c\n", line = 1L, message = "Declared [5] but observed 3 values"),
    list(text = "items[3]{id,name}:\n  1,Ada\n  2,Bob\n", line = 1L, message = "Declared [3] but observed 2 rows"),
    list(text = "a[2]{x,y}:\n  1,2\n  3\n", line = 3L, message = "Expected 2 values but found 1"),
    list(text = "name: \"bad\\xescape\"\n", line = 1L, message = "Invalid escape sequence"),
    list(text = "items[1]:\n   - value\n", line = 2L, message = "Indentation"),
    list(text = "a:\n\tb: 1\n", line = 2L, message = "Tab characters not allowed in indentation"),
    list(text = "a: 1\na: 2\n", line = 2L, message = "Duplicate key: a"),
    list(text = "t[2]:\n  - 1\n\n  - 2\n", line = 3L, message = "Blank line inside an array"),
    list(text = "[2]: 1,2\nx: 1\n", line = 2L, message = NULL),
    list(text = "a[03]: 1\n", line = 1L, message = "Invalid array length"),
    list(text = "a[2]{x,y}: 1,2\n", line = 1L, message = "Unexpected values after a tabular header"),
    list(text = "hello\nworld\n", line = 1L, message = "Missing colon after key")
  )
  for (case in cases) {
    e <- tryCatch(from_toon(case$text, format = "standard"), wrenfold_parse_error = function(e) e)
    expect_s3_class(e, "wrenfold_parse_error")
    expect_identical(e$line, case$line, label = case$text)
    if (!is.null(case$message)) expect_match(conditionMessage(e), case$message, fixed = TRUE, label = case$text)
    v <- validate_toon(case$text, format = "standard")
    expect_false(v, label = case$text)
    expect_identical(attr(v, "error")$line, case$line, label = case$text)
    # None shows a native form: the default reader raises the same error.
    expect_identical(tryCatch(from_toon(case$text), wrenfold_parse_error = conditionMessage),
                     conditionMessage(e), label = case$text)
  }
  # Not strict, the same documents read with warnings instead.
  expect_warning(got <- from_toon("tags[5]: a,b,c\n", format = "standard", strict = FALSE), "Declared \\[5\\]")
  expect_identical(got, list(tags = c("a", "b", "c")))
})

test_that("indentSize and strict UTF-8 apply to TOON 4.0 documents", {
  text <- "a:\n    b: 1\n"
  expect_error(from_toon(text, format = "standard"), "Indentation", class = "wrenfold_parse_error")
  expect_identical(from_toon(text, format = "standard", indent = 4L), list(a = list(b = 1L)))
  bad <- c(charToRaw("a: "), as.raw(0xC3), charToRaw("\n"))
  expect_error(from_toon(bad, format = "standard"), "UTF-8", class = "wrenfold_parse_error")
  expect_warning(loose <- from_toon(bad, format = "standard", strict = FALSE), "Line 1: bytes or escapes that are not UTF-8")
  expect_identical(charToRaw(loose$a), as.raw(c(0xEF, 0xBF, 0xBD)))
})

test_that("auto reads a document showing a native form natively", {
  # Each form of the closed list, as the native writer lays it out.
  cases <- list(
    list(name = "count header after a key", text = 'tags: [2]:\n  - "a"\n  - "b"\n\nn: 1\n'),
    list(name = "frame without columns after a key", text = "df: [0]{}:\n"),
    list(name = "empty named list", text = "k: \nn: 1\n"),
    list(name = "empty named list last", text = "n: 1\nk: \n"),
    list(name = "header at column 0 after a key", text = 'df: \n[2]{a,b}:\n    1, "x"\n    2, "y"\n'),
    list(name = "header at the key's column", text = "a: \n  b: \n  [2]:\n  - 1\n  - 2\n"),
    list(name = "nesting written with indent 4", text = "a: \n    b: 1.0\n"),
    list(name = "padded count", text = "[000000000002]{a}:\n  1\n  2\n"),
    list(name = "named list item", text = "[2]:\n  -   a: 1.0\n  b: 2.0\n\n  -   a: 3.0\n\n"),
    list(name = "gap after an item's items", text = "[2]:\n  - [2]:\n  - 1\n  - 2\n\n  - [1]:\n  - 3\n\n"),
    list(name = "frame as an item", text = "[1]:\n  - [2]{a}:\n    1\n    2\n\n"),
    list(name = "empty item", text = "[2]:\n  - \n  - 1\n"),
    list(name = "rows two levels deep", text = '[2]{a,b}:\n    1, "x"\n    2, "y"\n'),
    list(name = "table without fields", text = "[0]{}:\n")
  )
  for (case in cases) {
    native <- from_toon(case$text, format = "native")
    expect_identical(from_toon(case$text), native, label = case$name)
    expect_identical(validate_toon(case$text), validate_toon(case$text, format = "native"), label = case$name)
    expect_identical(format_toon(case$text, to = "standard"), format_toon(case$text, to = "standard", format = "native"),
                     label = case$name)
  }
  # A native form anywhere decides, even after lines TOON 4.0 would refuse.
  text <- "a: 1.0\na: 2.0\nb: [2]:\n  - \"x\"\n  - \"y\"\n\n"
  expect_warning(got <- from_toon(text), "Duplicate keys found: a")
  expect_identical(got, list(a = 2, b = c("x", "y")))
  expect_true(validate_toon(text))
})

test_that("auto reads every other document as TOON 4.0 and raises its errors", {
  cases <- list(
    list(text = "tags[3]: a,b\nscore: 9", error = "Declared [3] but observed 2 values", line = 1L),
    list(text = "tags[03]: a,b,c\n", error = "Invalid array length", line = 1L),
    list(text = "tags[]: a\n", error = "Missing array length", line = 1L),
    list(text = "items[2]{a,b}: 1,2\n", error = "Unexpected values after a tabular header", line = 1L),
    list(text = "name: \"bad\\xescape\"\n", error = "Invalid escape sequence", line = 1L),
    list(text = "name: \"open\n", error = "Unterminated string", line = 1L),
    list(text = "items[1]:\n   - value\n", error = "Indentation", line = 2L),
    list(text = "t[2]:\n  - 1\n\n  - 2\n", error = "Blank line inside an array", line = 3L),
    list(text = "a: 1\na: 2\n", error = "Duplicate key: a", line = 2L),
    list(text = "a: 1\n    b: 2\n", error = "Unexpected indentation", line = 2L),
    list(text = "a:\n    b: 1\n", error = "Indentation jumps more than one level", line = 2L),
    # Native-looking text without a native form is not read natively.
    list(text = "data:\n[2]{a,b}:\n  1, \"x\"\n", error = "Tabular header without a key", line = 2L)
  )
  for (case in cases) {
    e <- tryCatch(from_toon(case$text), wrenfold_parse_error = function(e) e)
    expect_s3_class(e, "wrenfold_parse_error")
    expect_match(conditionMessage(e), case$error, fixed = TRUE, label = case$text)
    expect_identical(e$line, case$line, label = case$text)
    v <- validate_toon(case$text)
    expect_false(v, label = case$text)
    expect_match(attr(v, "error")$message, case$error, fixed = TRUE, label = case$text)
    expect_identical(attr(v, "error")$line, case$line, label = case$text)
  }
  # Valid TOON 4.0 reads as TOON 4.0, also where the native rules differ.
  values <- list(
    list(text = "ids[1]: 5\n", want = list(ids = 5L)),
    list(text = "user:\n", want = list(user = setNames(list(), character()))),
    list(text = "", want = setNames(list(), character())),
    list(text = "# only a comment\n", want = setNames(list(), character())),
    list(text = "[3]:\n  - id: 1\n  -\n  - id: 3", want = data.frame(id = c(1L, NA, 3L))),
    list(text = "a: 1 # note\n", want = list(a = "1 # note")),
    list(text = "a: 007\nb: .5\n", want = list(a = "007", b = ".5")),
    list(text = "a: -0.0\n", want = list(a = -0))
  )
  for (case in values) {
    expect_identical(from_toon(case$text), case$want, label = case$text)
    expect_true(validate_toon(case$text), label = case$text)
  }
  expect_identical(1 / from_toon("a: -0.0\n")$a, -Inf)
  # Not strict, TOON 4.0's lenient readings apply, with their warnings.
  expect_warning(got <- from_toon("tags[3]: a,b\n", strict = FALSE), "Declared \\[3\\]")
  expect_identical(got, list(tags = c("a", "b")))
})

test_that("every document the native writer writes reads alike under auto and native", {
  values <- list(
    list(tags = character(), e = list(), n = NULL, k = setNames(list(), character())),
    list(`a[1]` = 5L, `b[2]` = "x", `c{d}` = list(e = 1L)),
    data.frame(x = c(1.5, 0.1, -0), y = c("a", NA, "c")),
    list(list(k = 1L), list(), c(TRUE, NA)),
    list(list(1:2, 3:4), list(data.frame(a = 1:2)), list(setNames(list(), character()))),
    list(a = list(b = list(c = c(1.5, 2)), d = data.frame(x = 1:2)), z = -0)
  )
  for (x in values) {
    for (indent in c(2L, 4L)) {
      text <- to_toon(x, format = "native", indent = indent)
      expect_identical(from_toon(text), from_toon(text, format = "native"), label = text)
      expect_identical(validate_toon(text), validate_toon(text, format = "native"), label = text)
      f <- withr_tempfile()
      writeLines(text, f)
      expect_identical(toon_info(f), toon_info(f, format = "native"), label = text)
    }
  }
  # toon_peek follows the same decision; the native layout's keys keep the
  # quotes they are written with.
  f <- withr_tempfile()
  writeLines(to_toon(list(`a b` = 1L, v = character()), format = "native"), f)
  expect_identical(toon_peek(f)$first_keys, c("\"a b\"", "v"))
  writeLines(to_toon(list(`a b` = 1L, v = "x"), format = "native"), f)
  expect_identical(toon_peek(f)$first_keys, c("a b", "v"))
  # A signed zero is the native writer's "-0.0", and keeps its sign.
  expect_identical(1 / from_toon(to_toon(-0, format = "native")), -Inf)
  expect_identical(1 / from_toon(to_toon(list(z = -0), format = "native"))$z, -Inf)
})

test_that("where the layouts map the same text apart, auto maps it as TOON 4.0 does", {
  # The documented exceptions: text the native writer writes that is also
  # TOON 4.0, whose R value the two mappings make differently.
  cases <- list(
    list(x = setNames(list(), character()), auto = setNames(list(), character()), native = NULL),
    list(x = data.frame(a = 1:2), auto = data.frame(a = 1:2), native = list(list(a = 1L), list(a = 2L))),
    list(x = list(NULL, NULL), auto = c(NA, NA), native = list(NULL, NULL)),
    list(x = list(1L, 2.5), auto = c(1, 2.5), native = list(1L, 2.5)),
    list(x = list(1L, NA_integer_, -0.5), auto = c(1, NA, -0.5), native = list(1L, NULL, -0.5))
  )
  for (case in cases) {
    text <- to_toon(case$x, format = "native")
    expect_identical(from_toon(text), case$auto, label = text)
    expect_identical(from_toon(text, format = "native"), case$native, label = text)
  }
})

test_that("files written by the previous release read as they did, bracket keys excepted", {
  dir <- test_path("fixtures", "previous-release")
  for (name in c("api.toon", "vectors.toon", "table.toon", "stream.toon", "nested-table.toon")) {
    path <- file.path(dir, name)
    expect_identical(read_toon(path), read_toon(path, format = "native"), label = name)
  }
  for (name in c("table.toon", "stream.toon")) {
    path <- file.path(dir, name)
    expect_identical(read_toon_df(path), read_toon_df(path, format = "native"), label = name)
  }
  expect_identical(read_toon_df(file.path(dir, "nested-table.toon"), key = "rows"),
                   read_toon_df(file.path(dir, "nested-table.toon"), key = "rows", format = "native"))
  # The one exception: a key holding brackets, written bare then, reads as
  # the TOON 4.0 header it looks like.
  path <- file.path(dir, "bracket-key.toon")
  expect_identical(read_toon(path, format = "native"), list(`a[1]` = 5L))
  expect_identical(read_toon(path), list(a = 5L))
})

test_that("format_toon converts either way and the value survives", {
  native <- to_toon(list(id = 1:3, name = "Ada", df = data.frame(a = 1:2, b = c("x", "y")),
                         meta = list(ok = TRUE, score = 2.5)), format = "native")
  standard <- format_toon(native, to = "standard")
  expect_identical(text_of(standard),
                   "id[3]: 1,2,3\nname: Ada\ndf[2]{a,b}:\n  1,x\n  2,y\nmeta:\n  ok: true\n  score: 2.5")
  back <- format_toon(standard, to = "native")
  expect_identical(from_toon(back), from_toon(native))
  f <- withr_tempfile()
  writeLines(native, f)
  expect_identical(text_of(format_toon(f, is_file = TRUE, to = "standard")), text_of(standard))
  expect_identical(text_of(format_toon(standard, to = "standard", sort_keys = TRUE, delimiter = "|")),
                   "df[2|]{a|b}:\n  1|x\n  2|y\nid[3|]: 1|2|3\nmeta:\n  ok: true\n  score: 2.5\nname: Ada")
})

test_that("toon_peek and toon_info describe TOON 4.0 documents", {
  f <- withr_tempfile()
  writeLines(c("# users", "users[2]{id,\"full name\"}:", "  1,Ada", "  2,Bob", "\"tag list\"[2]: a,b",
               "meta:", "  ok: true"), f)
  peek <- toon_peek(f)
  expect_identical(peek$type, "object")
  expect_identical(peek$first_keys, c("users", "tag list", "meta"))
  expect_identical(toon_peek(f, format = "native")$first_keys,
                   c("users[2]{id,\"full name\"}", "\"tag list\"[2]", "meta"))
  expect_identical(toon_info(f), list(array_count = 2L, object_count = 4L, has_tabular = TRUE,
                                      declared_rows = 2L))
  g <- withr_tempfile()
  writeLines(c("[2:]{a}:", "  x: 1", "  y: 2"), g)
  expect_identical(toon_peek(g)$type, "object")
})

test_that("validate_toon answers as from_toon reads, under the same arguments", {
  # Written text of either layout, and damaged copies of it: a line dropped,
  # a line repeated, a byte dropped, a line indented once more.
  damaged <- function(text) {
    lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
    if (length(lines) < 2L) return(character())
    k <- sample(length(lines), 1)
    at <- sample(nchar(text), 1)
    c(paste(lines[-k], collapse = "\n"),
      paste(append(lines, lines[k], k), collapse = "\n"),
      paste0(substr(text, 1, at - 1L), substr(text, at + 1L, nchar(text))),
      paste(replace(lines, k, paste0("  ", lines[k])), collapse = "\n"))
  }
  set.seed(3)
  docs <- character()
  for (i in 1:60) {
    x <- gen_value()
    for (layout in c("native", "standard")) {
      text <- as.character(to_toon(x, format = layout, strict = FALSE))
      docs <- c(docs, text, damaged(text))
    }
  }
  for (text in docs) {
    for (strict in c(TRUE, FALSE)) {
      read <- tryCatch(suppressWarnings(from_toon(text, strict = strict)), error = function(e) e)
      valid <- validate_toon(text, strict = strict)
      expect_identical(isTRUE(valid), !inherits(read, "error"), label = encodeString(text))
      if (inherits(read, "wrenfold_parse_error")) {
        expect_identical(attr(valid, "error")$line, read$line, label = encodeString(text))
      }
    }
  }
})
