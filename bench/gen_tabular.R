# Writes the tabular benchmark files: a 1,000,000-row, 8-column mixed data
# frame as TOON (the package's own layout, through to_toon()) and as CSV for
# comparison with other readers. Run from the repository root:
#   Rscript bench/gen_tabular.R [rows]
# Files go to bench/data/ (not tracked).
library(wrenfold)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.integer(args[[1L]]) else 1000000L
set.seed(42)
df <- data.frame(
  id = seq_len(n),
  x = round(rnorm(n), 6),
  y = runif(n) * 1e4,
  name = paste0("user_", sample.int(50000L, n, replace = TRUE)),
  flag = sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(0.45, 0.45, 0.1)),
  category = factor(sample(c("alpha", "beta", "gamma", "delta"), n, replace = TRUE)),
  count = ifelse(runif(n) < 0.05, NA_integer_, sample.int(1000L, n, replace = TRUE)),
  note = sample(c("plain text", "with, comma", "say \"hi\"", "tab\there", "# not a comment"), n,
                replace = TRUE),
  stringsAsFactors = FALSE
)
dir.create("bench/data", showWarnings = FALSE, recursive = TRUE)
toon <- to_toon(df)
writeBin(charToRaw(as.character(toon)), "bench/data/mixed.toon")
utils::write.csv(df, "bench/data/mixed.csv", row.names = FALSE, na = "")
saveRDS(df, "bench/data/mixed.rds")
cat("wrote", n, "rows:", file.size("bench/data/mixed.toon"), "bytes of TOON\n")
