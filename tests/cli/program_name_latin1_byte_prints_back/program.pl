p(aéb).
