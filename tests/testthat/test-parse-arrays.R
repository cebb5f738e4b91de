# Arrays below a header: tabular rows and list items, and their count
# warnings.

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon <- native_reader(wrenfold::from_toon)
read_toon <- native_reader(wrenfold::read_toon)

test_that("tabular arrays become lists of row lists", {
  cases <- list(
    list(name = "quoted comma does not split",
         text = "[2]{id,name}:\n  1,Ada\n  2,\"Grace, H\"\n",
         want = list(list(id = 1L, name = "Ada"), list(id = 2L, name = "Grace, H"))),
    list(name = "declared 0 is never compared", text = "[0]{a}:\n  1\n  2\n",
         want = list(list(a = 1L), list(a = 2L))),
    list(name = "short and long rows", text = "[]{a,b}:\n  1\n  1,2,3\n",
         want = list(list(a = 1L), list(a = 1L, b = 2L))),
    list(name = "deeper rows are rows", text = "[2]{a}:\n  1\n    2\n",
         want = list(list(a = 1L), list(a = 2L))),
    list(name = "null and empty quotes", text = "[1]{a,b}:\n  null,\"\"\n",
         want = list(list(a = NULL, b = ""))),
    list(name = "empty cells are empty strings", text = "[1]{a,b,c}:\n  a,,b\n",
         want = list(list(a = "a", b = "", c = "b"))),
    list(name = "no field names", text = "[2]{}:\n  1\n  2\n",
         want = list(setNames(list(), character()), setNames(list(), character()))),
    list(name = "a trailing comment belongs to the last cell", text = "[1]{a,b}:\n  1,2 # c\n",
         want = list(list(a = 1L, b = "2 # c"))),
    list(name = "a field named twice", text = "[1]{a,a}:\n  1,2\n",
         want = list(list(a = 1L, a = 2L))),
    list(name = "bare words in cells are kept", text = "[1]{a,b}:\n  x y,+1\n",
         want = list(list(a = "x y", b = "+1"))),
    list(name = "under a key, next key after it",
         text = "key: [1]{a,b}:\n  1,2\nother: 3\n",
         want = list(key = list(list(a = 1L, b = 2L)), other = 3L)),
    list(name = "under a key alone", text = "key:\n  [1]{a}:\n    5\n",
         want = list(key = list(list(a = 5L))))
  )
  for (case in cases) {
    expect_identical(from_toon(case$text), case$want, label = case$name)
  }
  empty <- from_toon("[2]{}:\n  1\n  2\n")
  expect_identical(names(empty[[1L]]), character())
})

test_that("list arrays hold their items", {
  cases <- list(
    list(name = "items", text = "[2]:\n  - 1\n  - two\n", want = list(1L, "two")),
    list(name = "uniform items simplify", text = "[3]:\n  - 1\n  - 2\n  - 3\n", want = 1:3),
    list(name = "object item", text = "[1]:\n  - \n    x: 1\n", want = list(list(x = 1L))),
    list(name = "nested header", text = "[1]:\n  - \n    [2]:\n      - a\n      - b\n",
         want = list(c("a", "b"))),
    list(name = "inline values are ignored", text = "[0]: a,b,c\n", want = list()),
    list(name = "object on the dash line", text = "[2]:\n  - a: 1\n    b: x\n  - c: 2\n",
         want = list(list(a = 1L, b = "x"), list(c = 2L))),
    list(name = "writer's object item", text = "[2]:\n  -   a: 1\n  b: \"x\"\n\n  - 5\n",
         want = list(list(a = 1L, b = "x"), 5L)),
    list(name = "header on the dash line", text = "[1]:\n  - [2]{x}:\n    1\n    2\n",
         want = list(list(list(x = 1L), list(x = 2L)))),
    list(name = "vector items at the dash's indentation go by count",
         text = "[2]:\n  - [2]:\n  - 1\n  - 2\n\n  - \"z\"\n", want = list(1:2, "z"))
  )
  for (case in cases) {
    expect_identical(from_toon(case$text), case$want, label = case$name)
  }
  # A deeper item fits nowhere: an error, or a warning when not strict.
  expect_error(from_toon("[1]:\n  - 1\n    - 2\n"), "^Unexpected line\n  Location: line 3, column 5")
  expect_warning(got <- from_toon("[1]:\n  - 1\n    - 2\n", strict = FALSE),
                 "^Unexpected line 3: it and the lines after it were not read$")
  expect_identical(got, 1L)
})

test_that("counts that differ from the header are warnings, and the data wins", {
  cases <- list(
    list(name = "fewer rows", text = "[3]{id,name}:\n  1,Ada\n",
         warning = "Declared [3] but observed 1 rows; using observed."),
    list(name = "more rows", text = "[1]{a}:\n  1\n  2\n",
         warning = "Declared [1] but observed 2 rows; using observed."),
    list(name = "fewer items", text = "[2]:\n  - \n    x: 1\n",
         warning = "Declared [2] but observed 1 items; using observed."),
    list(name = "no item lines", text = "[3]: a,b,c\n",
         warning = "Declared [3] but observed 0 items; using observed.")
  )
  for (case in cases) {
    expect_warning(from_toon(case$text), case$warning, fixed = TRUE, label = case$name)
  }
  expect_warning(got <- read_toon(test_path("fixtures", "count-mismatch.toon")),
                 "Declared [3] but observed 1 rows; using observed.", fixed = TRUE)
  expect_identical(got, list(list(id = 1L, name = "Ada")))
  expect_silent(from_toon("[2]{a}:\n  1\n  2\n"))
})

test_that("warnings come in the order they arose, after inner values", {
  w <- character()
  withCallingHandlers(
    from_toon("a: 1\na:\n  [2]:\n    - 1\nb:\n  [1]{x}:\n    1\n    2\n"),
    warning = function(cnd) {
      w <<- c(w, conditionMessage(cnd))
      invokeRestart("muffleWarning")
    })
  expect_identical(w, c("Declared [2] but observed 1 items; using observed.",
                        "Declared [1] but observed 2 rows; using observed.",
                        "Duplicate keys found: a (2 times)"))
})
