// Keeps the library non-empty until its first sources land; delete then.
namespace { [[maybe_unused]] int placeholder; }
