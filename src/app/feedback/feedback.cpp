// Placeholder until the feedback layer lands.
