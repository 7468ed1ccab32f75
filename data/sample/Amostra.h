#pragma once

#include <QString>

/// The sample database: the base catalogues of amostra.txt, then generated products of the same shape,
/// through gerador.sql. The rows are the same on every run.
namespace Amostra {

/// The products of the sample that the program ships.
constexpr int kProducts = 300;

/// The hand-made products take the first codes; a sample has at least this many products.
int fixedProducts();

/// Builds folder/mxskin99.skn (in the engine's read-only mode) with products products and copies the skin
/// mxskin49.skn beside it. With everyProduct, every presentation and product gets price-list data (bar codes,
/// prices, prescription class, regulatory type), else about 60% of them. Returns a line of row counts;
/// raises DatabaseError and leaves the folder's database as it was on failure.
QString build(const QString& folder, int products, bool everyProduct);

} // namespace Amostra
