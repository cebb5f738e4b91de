# The general readers, toon_info() and validate_toon() never hold a whole
# document's tree: they take each item of an outermost array as it is read,
# and "auto" stops its TOON 4.0 attempt at the first sign either way. Every
# answer must stay the one the whole tree gives: values, warnings, counts,
# error messages and their lines. The internal `whole_tree` option runs the
# plain, whole-tree reading they are held to here.

outcome <- function(expr) {
  warnings <- character()
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) list(error = conditionMessage(e))),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# Each way of reading a file, streamed and whole; `options` are the
# routine's own.
readings <- list(
  read = function(path, options) .Call(wrenfold:::C_read_value, path, TRUE, options),
  info = function(path, options) .Call(wrenfold:::C_info_value, path, options),
  validate = function(path, options) .Call(wrenfold:::C_validate_value, path, TRUE, options)
)

read_options_of <- function(format, strict = TRUE, simplify = TRUE) {
  list(strict = strict, simplify = simplify, allow_comments = TRUE, allow_duplicate_keys = TRUE,
       read_indent = 2L, format = format)
}

expect_streamed_as_whole <- function(path, label) {
  for (format in c("auto", "native", "standard")) {
    for (strict in c(TRUE, FALSE)) {
      for (simplify in c(TRUE, FALSE)) {
        options <- read_options_of(format, strict, simplify)
        for (way in names(readings)) {
          # info has no strict or simplify of its own.
          if (way == "info" && (!strict || !simplify)) next
          if (way == "validate" && !simplify) next
          opts <- if (way == "info") list(allow_comments = TRUE, format = format) else options
          streamed <- outcome(readings[[way]](path, opts))
          whole <- outcome(readings[[way]](path, c(opts, whole_tree = TRUE)))
          expect_identical(streamed, whole, label = sprintf("%s: %s, format %s, strict %s, simplify %s",
                                                            label, way, format, strict, simplify))
        }
      }
    }
  }
}

write_doc <- function(text) {
  path <- tempfile(fileext = ".toon")
  writeLines(text, path, useBytes = TRUE)
  path
}

test_that("streamed readings of the fixtures are the whole-tree ones", {
  for (name in list.files(test_path("fixtures"), pattern = "\\.toon$")) {
    expect_streamed_as_whole(test_path("fixtures", name), name)
  }
})

test_that("streamed readings of hand-written documents are the whole-tree ones", {
  cases <- list(
    list(name = "TOON 4.0 table", text = "users[2]{id,name}:\n  1,Ann\n  2,Bob"),
    list(name = "TOON 4.0 root table", text = "[2]{id,name}:\n  1,Ann\n  2,Bob"),
    list(name = "nested field groups", text = "[2]{a,b{c,d}}:\n  1,2,3\n  4,5,6"),
    list(name = "list of objects", text = "items[2]:\n  - id: 1\n    tags[2]: x,y\n  - id: 2\n    t[1]{a}:\n      1"),
    list(name = "inline root array", text = "[3]: a,b,c"),
    list(name = "keyed table", text = "users[2:]{id,name}:\n  a: 1,Ann\n  b: 2,Bob"),
    list(name = "repeated array key", text = "a[1]: 1\na[2]: 1,2\nb[2]{x}:\n  1\n  2\nb[1]{x}:\n  3"),
    list(name = "sign of TOON 4.0, then a count mismatch", text = "x: hello\nitems[3]:\n  - 1\n  - 2"),
    list(name = "sign of TOON 4.0 in the last row", text = "[3]{a,b}:\n  1, \"x\"\n  2, \"y\"\n  3,z"),
    list(name = "bad row late in a native table", text = "[3]{a,b}:\n  1, \"x\"\n  2, \"y\n  3, \"z\""),
    list(name = "native rows of one primitive", text = "[4]:\n  - 1\n  - 2\n  - null\n  - 3"),
    list(name = "native mixed items", text = "[3]:\n  - 1\n  - \"a\"\n  - 2.5"),
    list(name = "primitives then an object", text = "[3]:\n  - 1\n  - 2\n  -\n    a: 1"),
    list(name = "wrong row width", text = "[2]{a,b}:\n  1,2,3\n  4"),
    list(name = "blank line in an array", text = "[2]:\n  - 1\n\n  - 2"),
    list(name = "lines after the root", text = "[1]:\n  - 1\nstray: 2\n"),
    list(name = "tab in indentation", text = "a:\n\tb: 1"),
    list(name = "empty document", text = ""),
    list(name = "comments only", text = "# nothing\n// here"),
    list(name = "scalar root", text = "42")
  )
  for (case in cases) expect_streamed_as_whole(write_doc(case$text), case$name)
})

test_that("native table rows taken as cells read as the rows built whole", {
  # The reader takes an outermost native table's rows as bare cells, not as
  # objects of nodes: every kind of cell must come out as the node would.
  cases <- list(
    list(name = "null and empty cells", text = "[3]{a,b,c}:\n  null, , 1\n  ,null,\n  \"\", null, \"\""),
    list(name = "quoted cells and escapes",
         text = "[2]{a,b}:\n  \"x, y\", \"tab\\there \\\"q\\\" \\\\\"\n  \"\\u0041\\u00e9\", \"line\\nbreak\""),
    list(name = "bad escapes and unclosed quotes", text = "[3]{a,b}:\n  \"bad\\q\", 1\n  \"open, 2\n  x\", 3"),
    list(name = "bare words and odd numbers",
         text = "[3]{a,b,c}:\n  word, 007, -0.0\n  nan, inf, -Infinity\n  1e999, 1e-999, 2147483648"),
    list(name = "ragged rows", text = "[4]{a,b,c}:\n  1\n  1, 2\n  1, 2, 3, 4, 5\n  \"only\""),
    list(name = "other delimiters", text = "t[2\t]{a\tb}:\n  1\t\"x y\"\n  2\t\np[2|]{a|b}:\n  1|x\n  | "),
    list(name = "rows with trailing comments", text = "[2]{a,b}:\n  1, 2 # two\n  \"x\" // y"),
    list(name = "deeper and shallower rows", text = "k:\n  [3]{a,b}:\n    1, 2\n      3, 4\n    5, 6\nnext: 1"),
    list(name = "tables under keys and in a list",
         text = "a[2]{x,y}:\n  1, true\n  2, false\nb[2]:\n  - [1]{x}:\n    9\n  - 1\nc[0]{x}:"),
    list(name = "table then more keys", text = "t[2]{x,y}:\n  1, \"a\"\n  2, \"b\"\nu: 3"),
    list(name = "repeated rows of one shape", text = paste0("[600]{id,s,v}:\n",
         paste0("  ", seq_len(600), ", \"s", seq_len(600) %% 7, "\", ", seq_len(600) / 8, collapse = "\n")))
  )
  for (case in cases) expect_streamed_as_whole(write_doc(case$text), case$name)
})

test_that("TOON 4.0 records taken as columns read as the records built whole", {
  # With `simplify`, an outermost array of records goes into the columns of
  # its data frame as each record arrives. A column that turns out to hold
  # what a data frame cannot (an object among numbers, a key given twice)
  # sends the document back to the whole-tree reading, which must agree.
  records <- function(...) paste0("[", length(list(...)), "]:\n", paste0("  - ", c(...), collapse = "\n"))
  cases <- list(
    list(name = "keys missing, added late and reordered",
         text = records("a: 1\n    b: x", "b: y", "c: true\n    a: 2", "a: null")),
    list(name = "nested objects, absent and null",
         text = records("p:\n      x: 1\n      y: 2", "id: 3", "p:\n      y: 4.5\n      z: s", "p: null")),
    list(name = "arrays beside nulls and absences",
         text = records("t[2]: a,b", "t[0]:", "t: null", "u: 1", "t[1]:\n      - k: 1")),
    list(name = "tables inside records", text = records("rows[2]{a,b}:\n      1,2\n      3,4", "rows[1]{a}:\n      5")),
    list(name = "integers widened to doubles", text = records("v: 1", "v: 2.5", "v: -3")),
    list(name = "an object after a number", text = records("v: 1", "v:\n      w: 2")),
    list(name = "a number after an object", text = records("v:\n      w: 2", "v: 1")),
    list(name = "an array after a string", text = records("v: s", "v[1]: 1")),
    list(name = "a string after an array", text = records("v[1]: 1", "v: s")),
    list(name = "an object after an array", text = records("v[1]: 1", "v:\n      w: 2")),
    list(name = "booleans and numbers", text = records("v: true", "v: 1")),
    list(name = "numbers and strings", text = records("v: 1", "v: \"1\"")),
    list(name = "a key twice in one record", text = records("v: 1\n    v: 2", "v: 3")),
    list(name = "a key twice in a nested object", text = records("p:\n      x: 1\n      x: s", "p:\n      x: 2")),
    list(name = "a number after the records", text = records("a: 1", "a: 2", "7")),
    list(name = "an array after the records", text = "[2]:\n  - a: 1\n  - [1]: 2"),
    list(name = "an empty record", text = "[3]:\n  -\n  - a: 1\n  -"),
    # A column turned list keeps its earlier values, read again as R values.
    list(name = "a string after many integers and nulls",
         text = do.call(records, as.list(c(sprintf("v: %s", c(1:20, "null", 21:39)), "v: s", "w: 1")))),
    list(name = "a number after many strings", text = do.call(records, as.list(c(sprintf("v: s%d", 1:30), "v: 2.5")))),
    list(name = "a boolean after doubles", text = records("v: 1.5", "v: null", "v: false", "v: 2")),
    list(name = "an object after an array and a string", text = records("v[1]: 1", "v: s", "v:\n      w: 2", "u: 0")),
    list(name = "integers and doubles, then a string", text = records("v: 1", "v: 2.5", "v: s")),
    list(name = "an array, a null, then a boolean", text = records("v[1]: 1", "v: null", "v: true", "u: 1")),
    list(name = "empty strings, then a number", text = records("v: \"\"", "v: \"\"", "v: 1")),
    list(name = "a table column of empty strings meeting a number", text = "[3]{a}:\n  \"\"\n  \"\"\n  1"),
    list(name = "a table column of numbers meeting a string",
         text = paste0("[40]{a,b}:\n", paste0("  ", 1:40, ",", c(1:20, "null", 22:38, "x", "true"), collapse = "\n"))),
    list(name = "a table column of integers and doubles meeting a string", text = "[3]{a}:\n  1\n  2.5\n  x"),
    list(name = "table columns turning list in one row", text = "t[3]{a,b,c}:\n  1,x,true\n  y,2,3\n  null,null,z"),
    list(name = "a clash in a nested object's column",
         text = records("p:\n      x: 1", "p:\n      x: true", "p: null", "p:\n      y[2]: 1,2\n      x: s")),
    list(name = "records under keys, twice",
         text = "k:\n  x[2]:\n    - a: 1\n    - b: 2\nm[2]:\n  - a: \"z\"\n  - a: 1\nn[1]:\n  - t[1]: 1")
  )
  for (case in cases) expect_streamed_as_whole(write_doc(case$text), case$name)
})

test_that("generated TOON 4.0 records read as columns as they read whole", {
  # Records of a shape that mostly holds, with values of every kind thrown
  # in: columns turn list, turn frame, or send the document back.
  set.seed(20261216)
  keys <- c("id", "tags", "meta", "x", "y")
  prim <- function() switch(sample(6, 1), sample(c(-3L, 7L), 1), sample(c(1.5, 3), 1), sample(c("a", "", "12"), 1),
                            sample(c(TRUE, FALSE), 1), NULL, 2L)
  value <- function(depth) {
    r <- runif(1)
    if (depth > 1 || r < 0.6) return(prim())
    if (r < 0.75) return(record(depth + 1))
    if (r < 0.95) return(as.list(replicate(sample(0:2, 1), prim(), simplify = FALSE)))
    replicate(sample(1:2, 1), record(depth + 1), simplify = FALSE)
  }
  record <- function(depth) {
    k <- sample(keys, sample(0:4, 1))
    setNames(lapply(k, function(.) value(depth)), k)
  }
  options <- read_options_of("standard")
  for (i in 1:200) {
    base <- record(0)
    recs <- lapply(seq_len(sample(c(2, 5, 30), 1)), function(j) {
      if (runif(1) < 0.3) return(record(0))
      for (k in names(base)) if (runif(1) < 0.3) base[k] <- list(value(1))
      base
    })
    text <- tryCatch(to_toon(list(data = recs), format = "standard"), error = function(e) NULL)
    if (is.null(text)) next
    path <- write_doc(text)
    streamed <- outcome(readings$read(path, options))
    whole <- outcome(readings$read(path, c(options, whole_tree = TRUE)))
    expect_identical(streamed, whole, label = paste("generated records", i))
  }
})

test_that("generated TOON 4.0 tables read as columns as they read whole", {
  # Each row of a table is read cell by cell as its column's values so far
  # suggest; a cell of another kind, a token the quick readings leave (spaces
  # around it, a zero before digits, ten digits, an escape) or a row of the
  # wrong width is read as any other row. Either way the frame, its warnings
  # and its errors must be those of the whole tree.
  set.seed(20261218)
  pools <- list(
    int = c("0", "7", "-3", "42", "123456789", "-987654321"),
    double = c("1.5", "-2.25e3", "0.1", "3", "1e-400", "17.000000000000004"),
    bool = c("true", "false"),
    text = c("abc", "x y", "\"q\"", "\"a,b\"", "\"12\"", "\"\"", "\"tab\there\"", "caf\u00e9")
  )
  odd <- c("null", "1234567890", "2147483648", "-0", "05", "1e400", " 5", "5 ", "", "\"esc\\\"x\"", "-", "1.",
           "true ", "nullx", "\"open", unlist(pools))
  for (i in 1:60) {
    width <- sample(1:6, 1)
    kinds <- sample(names(pools), width, replace = TRUE)
    n <- sample(c(3, 20, 80), 1)
    rate <- sample(c(0, 0.02, 0.1), 1)
    rows <- vapply(seq_len(n), function(r) {
      cells <- vapply(kinds, function(k) if (runif(1) < rate) sample(odd, 1) else sample(pools[[k]], 1), "")
      if (runif(1) < rate / 2) cells <- cells[seq_len(sample(0:(width + 1), 1))]
      if (runif(1) < rate / 2) cells <- c(cells, "9")
      paste(cells, collapse = ",")
    }, "")
    header <- sprintf("[%d]{%s}:", n, paste0("c", seq_len(width), collapse = ","))
    text <- paste0(if (runif(1) < 0.5) "t" else "", header, "\n", paste0("  ", rows, collapse = "\n"))
    path <- write_doc(text)
    for (strict in c(TRUE, FALSE)) {
      options <- read_options_of("standard", strict)
      streamed <- outcome(readings$read(path, options))
      whole <- outcome(readings$read(path, c(options, whole_tree = TRUE)))
      expect_identical(streamed, whole, label = sprintf("generated table %d, strict %s", i, strict))
    }
  }
})

test_that("streamed readings of generated documents are the whole-tree ones", {
  set.seed(20251215)
  for (i in 1:25) {
    x <- gen_value()
    for (format in c("native", "standard")) {
      text <- tryCatch(to_toon(x, format = format), error = function(e) NULL)
      if (is.null(text)) next
      path <- write_doc(text)
      expect_streamed_as_whole(path, sprintf("generated value %d, %s", i, format))
      # Every key repeated: the later values replace the earlier ones.
      if (is.list(x) && !is.null(names(x)) && !is.data.frame(x)) {
        expect_streamed_as_whole(write_doc(c(text, text)), sprintf("generated value %d twice, %s", i, format))
      }
    }
  }
})

test_that("streamed readings span many batches of items", {
  n <- 1300
  records <- lapply(seq_len(n), function(i) {
    list(id = i, name = paste0("n", i %% 17), ok = i %% 2 == 0,
         tags = as.list(letters[seq_len(i %% 3)]), pos = list(x = i / 3, y = -i))
  })
  frame <- data.frame(id = seq_len(n), v = seq_len(n) / 7, s = paste0("s", seq_len(n) %% 5),
                      stringsAsFactors = FALSE)
  docs <- list(
    "records, native" = to_toon(records),
    "records, TOON 4.0" = to_toon(records, format = "standard"),
    "table, native" = to_toon(frame),
    "table, TOON 4.0" = to_toon(frame, format = "standard"),
    "tables under keys, native" = to_toon(list(a = frame, b = records, c = 1:3)),
    "numbers, native" = to_toon(as.list(seq_len(n) / 4))
  )
  for (name in names(docs)) expect_streamed_as_whole(write_doc(docs[[name]]), name)
})
