# Key cases of streaming with the garbage collector running at every
# allocation. Slow, so only through `make gctorture`.

test_that("streaming and the writer protect what they allocate", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  path <- toon_file("[3]{a,b}:", "  1, \"x\"", "  2, null", "  3, \"z\", 9")
  out <- tempfile(fileext = ".toon")
  on.exit(unlink(out))
  batches <- list()
  gctorture(TRUE)
  w <- warning_texts(toon_stream_rows(path, function(df) batches[[length(batches) + 1L]] <<- df,
                                      batch_size = 2L))
  writer <- toon_stream_writer(out, c("a", "b"))
  toon_stream_write(writer, batches[[1]])
  toon_stream_write(writer, list(a = 3L, b = "z"))
  close(writer)
  # A writer dropped without close() is discarded by its finalizer.
  dropped_path <- tempfile(fileext = ".toon")
  dropped <- toon_stream_writer(dropped_path, "a", format = "native")
  toon_stream_write(dropped, list(a = 1:2))
  rm(dropped)
  invisible(gc())
  gctorture(FALSE)
  expect_false(file.exists(dropped_path))
  left <- list.files(dirname(dropped_path))
  expect_false(any(startsWith(left, basename(dropped_path))))
  expect_identical(batches[[1]], data.frame(a = 1:2, b = c("x", NA)))
  expect_identical(batches[[2]], data.frame(a = 3L, b = "z", V3 = 9L))
  expect_length(w, 1L)
  expect_identical(readLines(out), c("[000000000003]{a,b}:", "  1, \"x\"", "  2, null", "  3, \"z\""))
})

test_that("the writers' refusals (columns, ragged batches, text not UTF-8) protect what they allocate", {
  skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "run through make gctorture")
  out <- tempfile(fileext = ".toon")
  on.exit(unlink(out))
  latin <- iconv("caf\u00e9", "UTF-8", "latin1")
  bad <- "caf\xe9"
  Encoding(bad) <- "UTF-8"
  listed <- data.frame(id = 1:2)
  listed$m <- list(1, "a")
  gctorture(TRUE)
  writer <- toon_stream_writer(out, c("id", latin), format = "native")
  ragged <- error_text(toon_stream_write(writer, setNames(list(1:3, "a"), c(latin, "id"))))
  toon_stream_write(writer, setNames(list("x", 1L), c(latin, "id")))
  close(writer)
  column <- error_text(to_toon(list(k = listed), format = "native"))
  utf8 <- error_text(to_toon(list(a = list(b = c("ok", bad))), format = "standard"))
  gctorture(FALSE)
  expect_match(ragged, "has 3 values where column \"id\" has 1", fixed = TRUE)
  expect_identical(read_toon_df(out, format = "native"), setNames(data.frame(1L, "x"), c("id", "caf\u00e9")))
  expect_match(column, "column \"m\" is a list", fixed = TRUE)
  expect_match(utf8, "Location: $a$b[2]", fixed = TRUE)
})
