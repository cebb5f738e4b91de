# Ctrl-C stops long work: each case runs in a child R process that is sent
# SIGINT once its work is under way. The child must get control back (the
# interrupt condition reaches its handler), and a writer must leave the old
# file as it was and no temporary file beside it. How fast is not asserted:
# only that it happens, well before work of this size could end.

run_interrupted <- function(setup, work) {
  dir <- tempfile("interrupt-")
  dir.create(dir)
  ready <- file.path(dir, "ready")
  result <- file.path(dir, "result")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(wrenfold)",
    "options(wrenfold.show_progress = FALSE)",
    sprintf("setwd(%s)", deparse(dir)),
    setup,
    # The handlers are in place before interrupts are let in, so that the
    # signal can only land inside the work.
    "suspendInterrupts({",
    sprintf("  writeLines(as.character(Sys.getpid()), %s)", deparse(ready)),
    "  res <- tryCatch(allowInterrupts({",
    paste0("    ", work),
    "    'finished'",
    "  }), interrupt = function(e) 'interrupted', error = function(e) paste('error:', conditionMessage(e)))",
    sprintf("  writeLines(res, %s)", deparse(result)),
    "})"), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), wait = FALSE,
          stdout = FALSE, stderr = FALSE)
  # Generous waits: a sanitized build on a loaded machine starts slowly.
  deadline <- Sys.time() + 600
  while (!file.exists(ready) && Sys.time() < deadline) Sys.sleep(0.05)
  if (!file.exists(ready)) return(list(result = "never ready", dir = dir))
  Sys.sleep(1.5)
  pid <- as.integer(readLines(ready))
  tools::pskill(pid, tools::SIGINT)
  # Far longer than stopping takes, far shorter than the work would.
  deadline <- Sys.time() + 120
  while (!file.exists(result) && Sys.time() < deadline) Sys.sleep(0.05)
  if (!file.exists(result)) {
    tools::pskill(pid, tools::SIGKILL)
    return(list(result = "no answer", dir = dir))
  }
  list(result = readLines(result), dir = dir)
}

test_that("SIGINT stops every long read, in memory or from an endless input", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("mkfifo")) || !nzchar(Sys.which("yes")), "no mkfifo or yes")
  # An endless input: a FIFO fed by `yes`, which ends when the reader closes it.
  feed <- function(first, line) {
    c("system('mkfifo input.toon')",
      sprintf("system(%s, wait = FALSE)",
              deparse(sprintf("(printf '%s'; yes -- '%s') > input.toon 2>/dev/null", first, line))))
  }
  cases <- list(
    validate_toon = list(setup = feed("items:\\n", "  - 1"),
                         work = "validate_toon('input.toon', is_file = TRUE, format = 'native')"),
    toon_info = list(setup = feed("items:\\n", "  - 1"), work = "toon_info('input.toon', format = 'native')"),
    read_toon = list(setup = feed("[]{a}:\\n", "  1"), work = "read_toon('input.toon', format = 'native')"),
    read_toon_standard = list(setup = feed("a:\\n", "  b: 1"),
                              work = "read_toon('input.toon', format = 'standard', strict = FALSE)"),
    format_toon = list(setup = feed("items:\\n", "  - 1"),
                       work = "format_toon('input.toon', is_file = TRUE, format = 'native')"),
    read_toon_df = list(setup = feed("[]{a,b}:\\n", "  1,x"), work = "read_toon_df('input.toon', format = 'native')"),
    read_toon_df_connection = list(setup = feed("[]{a,b}:\\n", "  1,x"),
                                   work = "read_toon_df(file('input.toon'), format = 'standard', strict = FALSE)"),
    toon_stream_rows = list(setup = feed("[]{a,b}:\\n", "  1,x"),
                            work = "toon_stream_rows('input.toon', function(df) NULL, format = 'native')"),
    # Finite work, so it must outlast the wait before the signal by far on
    # a fast machine: several seconds here, where one column of 3e7 rows
    # took under two.
    from_toon_df_memory = list(setup = "text <- paste0('[]{a,b,c,d}:\\n', strrep('  1,2,3,4\\n', 4e7))",
                               work = "from_toon_df(text, format = 'native')")
  )
  for (name in names(cases)) {
    got <- run_interrupted(cases[[name]]$setup, cases[[name]]$work)
    expect_identical(got$result, "interrupted", label = name)
    unlink(got$dir, recursive = TRUE)
  }
})

test_that("SIGINT stops long writes, keeps the old file and leaves no temporary file", {
  skip_on_cran()
  skip_on_os("windows")
  frame <- "df <- data.frame(x = seq_len(1e7), y = 'abcdefghij')"
  cases <- list(
    write_toon_df_xz = list(file = "out.toon.xz", setup = frame,
                            work = "write_toon_df(df, 'out.toon.xz', format = 'native')"),
    write_toon_df_standard_bz2 = list(file = "out.toon.bz2", setup = frame,
                                      work = "write_toon_df(df, 'out.toon.bz2', format = 'standard')"),
    write_toon_xz = list(file = "out.toon.xz", setup = "x <- list(a = seq_len(1e7) + 0.5)",
                         work = "write_toon(x, 'out.toon.xz', format = 'standard')")
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    old <- c("old <- as.raw(c(1:200, 0:255))", sprintf("writeBin(old, %s)", deparse(case$file)))
    got <- run_interrupted(c(old, case$setup), case$work)
    expect_identical(got$result, "interrupted", label = name)
    expect_identical(readBin(file.path(got$dir, case$file), "raw", 1e4), as.raw(c(1:200, 0:255)), label = name)
    left <- setdiff(list.files(got$dir, all.files = TRUE, no.. = TRUE), c("ready", "result", case$file))
    expect_identical(left, character(), label = name)
    unlink(got$dir, recursive = TRUE)
  }
})
