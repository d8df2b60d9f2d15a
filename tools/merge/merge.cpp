// The package builder: filled in next.
