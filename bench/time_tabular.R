# Times one read of the benchmark files (see gen_tabular.R). Run from the
# repository root: Rscript bench/time_tabular.R
library(wrenfold)
f <- "bench/data/mixed.toon"
t <- system.time(df <- read_toon_df(f))
cat(sprintf("read_toon_df: %.2f s elapsed (%d rows, %d columns)\n", t[["elapsed"]], nrow(df), ncol(df)))
str(df)
ref <- readRDS("bench/data/mixed.rds")
ref$category <- as.character(ref$category)
cat("identical to the data written:", identical(df, ref), "\n")
if (requireNamespace("data.table", quietly = TRUE)) {
  t <- system.time(dt <- data.table::fread("bench/data/mixed.csv", nThread = 1L))
  cat(sprintf("data.table::fread (1 thread) on the CSV: %.2f s elapsed\n", t[["elapsed"]]))
  t <- system.time(dt <- data.table::fread("bench/data/mixed.csv"))
  cat(sprintf("data.table::fread (%d threads) on the CSV: %.2f s elapsed\n",
              data.table::getDTthreads(), t[["elapsed"]]))
}
if (requireNamespace("readr", quietly = TRUE)) {
  t <- system.time(rd <- readr::read_csv("bench/data/mixed.csv", show_col_types = FALSE,
                                         progress = FALSE, num_threads = 1L))
  cat(sprintf("readr::read_csv (1 thread) on the CSV: %.2f s elapsed\n", t[["elapsed"]]))
}
