# Peak memory of streaming the 1,000,000-row benchmark file in batches,
# against reading it whole. Each mode runs in a fresh R process and reports
# the process's peak resident size (VmHWM, Linux). Run from the repository
# root after bench/gen_tabular.R:
#   Rscript bench/stream_memory.R
mode <- commandArgs(trailingOnly = TRUE)
f <- "bench/data/mixed.toon"
peak_mb <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
if (length(mode) == 0L) {
  for (m in c("baseline", "stream", "whole")) {
    system2(file.path(R.home("bin"), "Rscript"), c("bench/stream_memory.R", m))
  }
  quit(save = "no")
}
suppressPackageStartupMessages(library(wrenfold))
t <- system.time(switch(mode,
  baseline = NULL,
  stream = {
    rows <- 0
    toon_stream_rows(f, function(df) rows <<- rows + nrow(df), batch_size = 10000L)
  },
  whole = {
    df <- read_toon_df(f)
    rows <- nrow(df)
  }))
cat(sprintf("%-8s peak RSS %7.1f MB, %.2f s elapsed\n", mode, peak_mb(), t[["elapsed"]]))
