# Runs every ```r block of README.md in one fresh environment, printing what
# the console would: each snippet must run as shown.
local({
  lines <- readLines("README.md")
  start <- which(lines == "```r")
  ends <- which(lines == "```")
  code <- unlist(lapply(start, function(s) c(lines[(s + 1):(min(ends[ends > s]) - 1)], "")))
  exprs <- parse(text = code, keep.source = FALSE)
  env <- new.env(parent = globalenv())
  for (e in exprs) {
    res <- withVisible(eval(e, env))
    if (res$visible) print(res$value)
  }
  cat("README snippets ran:", length(exprs), "expressions\n")
})
