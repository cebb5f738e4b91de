# Reading tabular arrays into data frames: finding the array, the frame's
# shape, files versus text, and data frames written by the encoder.

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon_df <- native_reader(wrenfold::from_toon_df)
read_toon_df <- native_reader(wrenfold::read_toon_df)
toon_stream_rows <- native_reader(wrenfold::toon_stream_rows)

test_that("the frame is a plain data.frame with compact row names", {
  df <- from_toon_df(c("[3]{a,b}:", "  1,x", "  2,y", "  3,z"))
  expect_identical(df, data.frame(a = 1:3, b = c("x", "y", "z")))
  expect_identical(class(df), "data.frame")
  expect_identical(.row_names_info(df, type = 0L), c(NA_integer_, -3L))
  expect_identical(names(attributes(df)), c("names", "row.names", "class"))
  # Names come marked as UTF-8 when they are not ASCII.
  df <- from_toon_df(c("[1]{caf\u00e9,b}:", "  1,2"))
  expect_identical(names(df), c("caf\u00e9", "b"))
  expect_identical(Encoding(names(df))[1], "UTF-8")
})

test_that("a header without rows gives zero rows of all-NA logical columns", {
  df <- from_toon_df("[]{a,b}:")
  expect_identical(dim(df), c(0L, 2L))
  expect_identical(df$a, logical())
  expect_identical(names(df), c("a", "b"))
})

test_that("the array is found with and without a key", {
  cases <- list(
    list(name = "header first", text = c("[2]{id,name}:", "  1,a", "  2,b"), key = NULL),
    list(name = "after other lines", text = c("title: x", "", "[2]{id,name}:", "  1,a", "  2,b"), key = NULL),
    list(name = "key line then header", text = c("users:", "  [2]{id,name}:", "    1,a", "    2,b"), key = "users"),
    list(name = "inline header", text = c("users: [2]{id,name}:", "  1,a", "  2,b"), key = "users"),
    list(name = "other keys first", text = c("meta: 1", "# users: no", "users:", "[2]{id,name}:", " 1,a", " 2,b"),
         key = "users"),
    list(name = "key with a value scans on", text = c("users: 5", "x", "[2]{id,name}:", " 1,a", " 2,b"),
         key = "users")
  )
  want <- data.frame(id = 1:2, name = c("a", "b"))
  for (case in cases) {
    expect_identical(from_toon_df(case$text, key = case$key), want, label = case$name)
  }
  expect_identical(error_text(from_toon_df(c("a: 1", "[1]{x}:", " 1"), key = "users")),
                   "Key not found: users")
  # The native layout has no key before a header; TOON 4.0 has, and "auto"
  # reads it as TOON 4.0.
  expect_identical(error_text(from_toon_df("users[2]{id,name}:\n 1,a", format = "native")),
                   "No tabular array found")
  expect_identical(from_toon_df("users[2]{id,name}:\n  1,a\n  2,b", format = "auto"), want)
  expect_identical(error_text(from_toon_df(c("users: 5", "x: 2"), key = "users")),
                   "No tabular array found")
})

test_that("a data frame under a key, as the encoder writes it, is found by its key", {
  x <- list(meta = list(n = 2L), rows = data.frame(a = c(1.5, 2), b = c("p", "q")))
  for (layout in c("native", "standard")) {
    text <- text_of(to_toon(x, format = layout))
    expect_identical(from_toon_df(text, key = "rows", format = layout), x$rows, label = layout)
    expect_identical(from_toon_df(text, key = "rows", format = "auto"), x$rows, label = layout)
  }
})

test_that("raw and character input give identical frames", {
  text <- "[3]{a,b,c}:\n  1, \"x\", 2.5\n  null, \"caf\u00e9\", true\n  3, \"z\"\n"
  expect_identical(from_toon_df(charToRaw(text), warn = FALSE), from_toon_df(text, warn = FALSE))
  # A character vector of lines is joined with line feeds.
  expect_identical(from_toon_df(strsplit(text, "\n")[[1]], warn = FALSE), from_toon_df(text, warn = FALSE))
  # Raw input is taken whole: bytes after a NUL still count.
  nul <- c(charToRaw("[]{a}:\n 1\n 2"), as.raw(0), charToRaw("\n 3"))
  expect_error(from_toon_df(nul), "NUL byte", class = "wrenfold_parse_error")
  expect_warning(got <- from_toon_df(nul, strict = FALSE), "Line 3: NUL characters dropped")
  expect_identical(nrow(got), 3L)
})

test_that("files and text read alike, line ends and comments included", {
  # Comments are the native layout's: "auto" reads this text as TOON 4.0,
  # which has no trailing or "//" comments.
  lines <- c("# heading", "[3]{a,b}:", "  1, x  # trailing", "", "  // skipped", "  2, \"y # kept\"",
             "  3, z")
  want <- data.frame(a = 1:3, b = c("x", "y # kept", "z"))
  expect_identical(read_toon_df(toon_file(lines), format = "native"), want)
  expect_identical(read_toon_df(toon_file(paste0(lines, "\r")), format = "native"), want)
  expect_identical(from_toon_df(lines, format = "native"), want)
  expect_identical(
    warning_texts(off <- read_toon_df(toon_file(lines), allow_comments = FALSE, format = "native")),
    c("Declared [3] but observed 4 rows; using observed.",
      "Tabular rows had inconsistent field counts (min=1, max=2). missing values filled with NA."))
  expect_identical(off, data.frame(a = c("1", "// skipped", "2", "3"),
                                   b = c("x  # trailing", NA, "y # kept", "z")))
  expect_identical(error_text(from_toon_df(lines, format = "auto")),
                   "Blank line inside an array\n  Location: line 4, column 1")
})

test_that("a file the encoder wrote reads back column by column", {
  df <- data.frame(
    int = c(1L, NA, -3L),
    dbl = c(0.1, 1e-300, 123456.789),
    lgl = c(TRUE, NA, FALSE),
    chr = c("plain", "with, comma", "quote \" and \\ backslash"),
    fct = factor(c("lo", "hi", NA)),
    stringsAsFactors = FALSE
  )
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  write_toon_df(df, path)
  back <- read_toon_df(path)
  expect_identical(back$int, df$int)
  expect_identical(back$dbl, df$dbl)
  expect_identical(back$lgl, df$lgl)
  expect_identical(back$chr, df$chr)
  expect_identical(back$fct, as.character(df$fct))
})

test_that("mtcars comes back with its exact values", {
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  write_toon_df(mtcars, path)
  back <- read_toon_df(path)
  # Whole-number columns read as integers; their values are the same.
  expect_identical(lapply(back, as.double), as.list(mtcars))
  types <- setNames(rep("double", ncol(mtcars)), names(mtcars))
  expect_identical(read_toon_df(path, col_types = types), data.frame(mtcars, row.names = NULL))
})

test_that("a huge declared count reserves nothing for it", {
  # One row under a count of 10^14: the read must not try to reserve it.
  expect_identical(warning_texts(df <- read_toon_df(fixture("huge-declared-count.toon"))),
                   "Declared [99999999999999] but observed 1 rows; using observed.")
  expect_identical(df, data.frame(a = 1L))
  w <- warning_texts(df <- from_toon_df(c("[99999999999999]{a}:", "  1, 2, 3")))
  expect_identical(df, data.frame(a = 1L, V2 = 2L, V3 = 3L))
  expect_identical(w, "Declared [99999999999999] but observed 1 rows; using observed.")
})

test_that("many rows across column growth keep every value", {
  n <- 70000L
  text <- paste0("[]{i,s}:\n", paste0("  ", seq_len(n), ", \"v", seq_len(n) %% 7L, "\"", collapse = "\n"))
  df <- from_toon_df(text)
  expect_identical(df$i, seq_len(n))
  expect_identical(df$s, paste0("v", seq_len(n) %% 7L))
})
