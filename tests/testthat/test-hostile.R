# Every routine, every argument in turn replaced by hostile values: each call
# must end in a clean R error or a result, never a crash. Each routine's cases
# run in a child R process, which prints the case it starts so that a crash
# names it.

hostile_values <- alist(
  NULL, NA, logical(0), character(0), integer(0), raw(0), list(), "a", c("a", "b"),
  NA_character_, 1e300, -1L, -1e9, .Machine$integer.max, -Inf, NaN, TRUE,
  function(x) x, globalenv(), new("externalptr"), quote(sym), 1i,
  structure(1:3, class = "data.frame"),
  structure(list(a = 1:3, b = 1), class = "data.frame"),
  list(a = 1:2, b = letters),
  structure(list(1:2), class = "data.frame", names = NULL)
)

# Baseline arguments: a valid call of each routine. `%out%` is a scratch file
# path, `%in%` an existing small document, `%tab%` a tabular one.
# mk_handle() opens a stream writer in the child.
hostile_routines <- list(
  C_from_toon = alist("a: 1", TRUE, TRUE, TRUE, TRUE),
  C_read_toon = alist("%in%", TRUE, TRUE, TRUE, TRUE),
  C_to_toon = alist(list(a = 1L), TRUE, 2L, TRUE),
  C_validate_toon = alist("a: 1", FALSE, TRUE, TRUE, TRUE),
  C_read_toon_df = alist("%tab%", NULL, TRUE, TRUE, TRUE, TRUE, NULL, "expand_warn", "warn", Inf),
  # No rows, so a huge indent writes nothing.
  C_write_toon_df = alist(data.frame(a = integer()), "%out%", TRUE, TRUE, 2L, TRUE),
  C_stream_rows = alist("%tab%", NULL, function(df) NULL, 10L, TRUE, TRUE, TRUE, TRUE, NULL,
                        "expand_warn", "warn", Inf),
  C_format_toon = alist("a: 1", FALSE, 2L, FALSE, TRUE),
  C_toon_peek = alist("%in%", 10L, NULL),
  C_toon_info = alist("%in%", TRUE),
  C_from_toon_df = alist("[2]{a,b}:\n  1, \"x\"\n  2, \"y\"", NULL, TRUE, TRUE, TRUE, TRUE, NULL,
                         "expand_warn", "warn", Inf),
  C_stream_write_init = alist("%out%", c("a", "b"), 2L),
  C_stream_write_batch = alist(mk_handle(), data.frame(a = 1:2, b = c("x", "y"))),
  C_stream_write_close = alist(mk_handle())
)

run_hostile <- function(name, baseline) {
  dir <- tempfile("hostile")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  writeLines(c("a: 1", "b:", "  - x"), file.path(dir, "in.toon"))
  writeLines(c("[2]{a,b}:", "  1, \"x\"", "  2, \"y\""), file.path(dir, "tab.toon"))
  script <- file.path(dir, "cases.R")
  subst <- function(e) {
    if (is.character(e) && length(e) == 1L) {
      e <- sub("%out%", file.path(dir, "out.toon"), e, fixed = TRUE)
      e <- sub("%in%", file.path(dir, "in.toon"), e, fixed = TRUE)
      e <- sub("%tab%", file.path(dir, "tab.toon"), e, fixed = TRUE)
    }
    e
  }
  baseline <- lapply(baseline, subst)
  # Hostile paths such as "a" or "NA" land in the scratch directory.
  lines <- c(sprintf("setwd(%s)", deparse(dir)),
             "suppressPackageStartupMessages(library(wrenfold))",
             sprintf("fn <- get(%s, envir = asNamespace('wrenfold'))", deparse(name)),
             "mk_handle <- function() .Call(get('C_stream_write_init', envir = asNamespace('wrenfold')),",
             "                               file.path(getwd(), 'w.toon'), c('a', 'b'), 2L)",
             "run <- function(label, args) {",
             "  cat(label, '\\n', sep = '')",
             "  r <- tryCatch({ do.call(.Call, c(list(fn), args)); 'ok' },",
             "                error = function(e) if (nzchar(conditionMessage(e))) 'error' else 'empty-error',",
             "                warning = function(w) 'warning')",
             "  cat('=> ', r, '\\n', sep = '')",
             "}")
  for (i in seq_along(baseline)) {
    for (j in seq_along(hostile_values)) {
      args <- baseline
      args[i] <- list(hostile_values[[j]])
      call_text <- paste(vapply(args, function(a) paste(deparse(a), collapse = " "), ""), collapse = ", ")
      lines <- c(lines, sprintf("run(%s, alist(%s))",
                                deparse(sprintf("arg %d = %s", i, deparse(hostile_values[[j]])[1])),
                                call_text))
    }
  }
  writeLines(lines, script)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                                  stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  list(status = if (is.null(status)) 0L else status, out = out)
}

test_that("hostile arguments never crash a routine", {
  skip_on_cran()
  for (name in names(hostile_routines)) {
    res <- run_hostile(name, hostile_routines[[name]])
    last <- tail(grep("^arg ", res$out, value = TRUE), 1)
    expect(res$status == 0L, sprintf("%s crashed (status %d) at: %s\n%s", name, res$status, last,
                                     paste(tail(res$out, 5), collapse = "\n")))
    expect_false(any(res$out == "=> empty-error"), label = paste(name, "gives empty errors"))
  }
})
