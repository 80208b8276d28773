// A library that carries only resources (its section is the seed's point).
int kmfuzzseed_marker() { return 0; }
