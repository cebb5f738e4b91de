# The two layouts through the readers: TOON 4.0 documents in "standard" and
# "auto", the native writer's documents unchanged under "auto", and the R
# values TOON 4.0 documents become.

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
    # Each of these shows TOON 4.0 writing, so "auto" reads it the same.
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

test_that("auto keeps the native writer's documents native", {
  values <- list(
    list(tags = character(), e = list(), n = NULL, k = setNames(list(), character())),
    list(`a[1]` = 5L, `b[2]` = "x"),
    data.frame(x = c(1.5, 0.1, -0), y = c("a", NA, "c")),
    list(list(k = 1L), list(), c(TRUE, NA))
  )
  for (x in values) {
    text <- to_toon(x)
    expect_identical(from_toon(text), from_toon(text, format = "native"), label = text)
    f <- withr_tempfile()
    writeLines(text, f)
    expect_identical(toon_info(f), toon_info(f, format = "native"), label = text)
  }
  # A signed zero is the native writer's "-0.0", and keeps its sign.
  expect_identical(1 / from_toon(to_toon(-0)), -Inf)
  expect_identical(1 / from_toon(to_toon(list(z = -0)))$z, -Inf)
  # Hand-written text that is not valid TOON 4.0 follows the native rules.
  expect_identical(from_toon("a: 1 # note\nb: [2]:\n  - x\n  - y\n"), list(a = 1L, b = c("x", "y")))
})

test_that("format_toon converts either way and the value survives", {
  native <- to_toon(list(id = 1:3, name = "Ada", df = data.frame(a = 1:2, b = c("x", "y")),
                         meta = list(ok = TRUE, score = 2.5)))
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
