color(red).
color(green).
color(blue).
