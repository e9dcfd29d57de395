// Placeholder.
namespace avto {}
