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
  rm(writer)
  invisible(gc())
  gctorture(FALSE)
  expect_identical(batches[[1]], data.frame(a = 1:2, b = c("x", NA)))
  expect_identical(batches[[2]], data.frame(a = 3L, b = "z", V3 = 9L))
  expect_length(w, 1L)
  expect_identical(readLines(out), c("[000000000003]{a,b}:", "  1, \"x\"", "  2, null", "  3, \"z\""))
})
