# Estimates the neighbourhood size D*sigma^2 of the observed sample by a
# regression random forest (the ranger package) trained on the reference
# table: approximate Bayesian computation with the summary statistics that
# Gridelle computes, by the same code, on the simulated and the observed
# data.
#
#   Rscript estimate_neighbourhood.R [ReferenceTable.txt [ObservedStatistics.txt]]
#
# The priors draw D (Ind_Per_Pop0, individuals per deme) and the emigration
# rate M (Total_Emigration_Rate0). Under the stepping-stone kernel b the
# axial variance of dispersal is sigma^2 = M, so D*sigma^2 = Ind_Per_Pop0 * M.
# The forest learns log(D*sigma^2) from the statistics; its quantiles at the
# observed row give the estimate and a 95% interval. Writes estimate.txt.
suppressPackageStartupMessages(library(ranger))

args <- commandArgs(trailingOnly = TRUE)
reference_file <- if (length(args) >= 1) args[1] else "ReferenceTable.txt"
observed_file <- if (length(args) >= 2) args[2] else "ObservedStatistics.txt"
reference <- read.delim(reference_file, check.names = FALSE)
observed <- read.delim(observed_file, check.names = FALSE)
if (!identical(names(reference), names(observed)))
  stop("the reference table and the observed row do not have the same columns")

parameters <- c("Ind_Per_Pop0", "Total_Emigration_Rate0")
if (!all(parameters %in% names(reference)))
  stop("the reference table has no column ", paste(parameters, collapse = " or "))
target <- log(reference$Ind_Per_Pop0 * reference$Total_Emigration_Rate0)

# Every statistic column. ranger takes no missing value: a statistic that is
# undefined (NaN) in some data sets gets a value below all others, the same
# in the observed row, so that the trees can still split on it; columns that
# never vary tell nothing and are left out.
statistics <- setdiff(names(reference), c("dataset", parameters))
x <- list()
x_observed <- list()
for (s in statistics) {
  v <- as.numeric(reference[[s]])
  o <- as.numeric(observed[[s]])
  finite <- is.finite(v)
  if (sum(finite) < 2) next
  low <- min(v[finite]) - (max(v[finite]) - min(v[finite])) - 1
  v[!finite] <- low
  o[!is.finite(o)] <- low
  if (length(unique(v)) < 2) next
  x[[s]] <- v
  x_observed[[s]] <- o
}
x <- as.data.frame(x, check.names = FALSE)
x_observed <- as.data.frame(x_observed, check.names = FALSE)

forest <- ranger(x = x, y = target, num.trees = 500, quantreg = TRUE, importance = "permutation",
                 seed = 1, num.threads = 1)
q <- predict(forest, x_observed, type = "quantiles", quantiles = c(0.025, 0.5, 0.975))$predictions

cat(sprintf("Reference table: %d data sets, %d statistics used\n", nrow(x), ncol(x)))
cat(sprintf("Out-of-bag R^2 of log(D*sigma^2): %.3f\n", forest$r.squared))
top <- head(sort(forest$variable.importance, decreasing = TRUE), 5)
cat("Most informative statistics:", paste(names(top), collapse = ", "), "\n")
cat(sprintf("D*sigma^2 of the observed sample: %.3g (95%% interval %.3g to %.3g)\n",
            exp(q[2]), exp(q[1]), exp(q[3])))
writeLines(c("estimate\tlow\thigh\toob_r_squared",
             sprintf("%.6g\t%.6g\t%.6g\t%.6g", exp(q[2]), exp(q[1]), exp(q[3]), forest$r.squared)),
           "estimate.txt")
