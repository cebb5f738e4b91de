# What toon_stream_rows() returns: the callback's values that are not NULL,
# data frames row-bound by column name, anything else as a list.

test_that("the callback's values come back, data frames bound into one", {
  f <- toon_file("[6]{id,score,group}:", "  1, 0.5, \"a\"", "  2, 2.5, \"b\"", "  3, 3, \"a\"",
                 "  4, 0.25, \"b\"", "  5, 9, \"a\"", "  6, 1, \"b\"")
  full <- read_toon_df(f, format = "native")
  batch <- 0L
  cases <- list(
    list(name = "rows kept from each batch", callback = function(df) df[df$score > 1, ],
         want = data.frame(id = c(2L, 3L, 5L), score = c(2.5, 3, 9), group = c("b", "a", "a"))),
    list(name = "every row", callback = identity, want = full),
    list(name = "columns matched by name, in any order", callback = function(df) {
      batch <<- batch + 1L
      if (batch %% 2L == 0L) df[c("group", "id", "score")] else df
    }, want = full),
    list(name = "columns some batches lack are NA there, in the order first met", callback = function(df) {
      if (df$id[1] == 3L) transform(df["id"], extra = "x") else df[c("id", "group")]
    }, want = data.frame(id = 1:6, group = c("a", "b", NA, NA, "a", "b"), extra = c(NA, NA, "x", "x", NA, NA))),
    list(name = "types combine as rbind combines them", callback = function(df) {
      data.frame(v = if (df$id[1] == 1L) df$id else as.character(df$id))
    }, want = data.frame(v = as.character(1:6))),
    list(name = "no rows kept", callback = function(df) df[0, ], want = full[0, ]),
    list(name = "other values as a list", callback = function(df) sum(df$score), want = list(3, 3.25, 10L)),
    list(name = "NULL values are dropped", callback = function(df) if (df$id[1] == 3L) NULL else nrow(df),
         want = list(2L, 2L)),
    list(name = "frames and other values together stay a list", callback = function(df) {
      if (df$id[1] == 1L) df[1, "id", drop = FALSE] else "x"
    }, want = list(data.frame(id = 1L), "x", "x"))
  )
  for (case in cases) {
    batch <- 0L
    got <- toon_stream_rows(f, case$callback, batch_size = 2L, format = "native")
    if (is.data.frame(case$want)) rownames(case$want) <- NULL
    expect_identical(got, case$want, label = case$name)
  }
  # Only NULL, or no batch at all: NULL, invisibly, as before.
  expect_identical(withVisible(toon_stream_rows(f, function(df) NULL, format = "native")),
                   list(value = NULL, visible = FALSE))
  expect_identical(withVisible(toon_stream_rows(f, identity, skip = 6, format = "native")),
                   list(value = NULL, visible = FALSE))
  expect_identical(withVisible(toon_stream_rows(f, identity, format = "native"))$visible, TRUE)
  # Frames whose columns cannot be matched by name.
  expect_error(toon_stream_rows(f, function(df) if (df$id[1] == 1L) df else setNames(df, c("a", "a", "b")),
                                batch_size = 2L, format = "native"),
               "cannot be matched by name", class = "wrenfold_error")
})
