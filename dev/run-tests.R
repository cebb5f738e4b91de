# Runs the testthat suite against the installed package and fails loudly.
# With an argument, only the test files whose names match it.
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) args[[1L]] else NULL
options(warn = 1)
testthat::set_max_fails(Inf)
Sys.setenv(NOT_CRAN = "true")
res <- testthat::test_dir(
  "tests/testthat",
  filter = filter,
  package = "wrenfold",
  load_package = "installed",
  reporter = testthat::ProgressReporter$new(show_praise = FALSE),
  stop_on_failure = TRUE,
  stop_on_warning = FALSE
)
df <- as.data.frame(res)
if (any(df$failed > 0) || any(df$error)) quit(status = 1)
