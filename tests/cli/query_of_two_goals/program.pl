parent(tom, bob).
parent(bob, ann).
female(ann).
