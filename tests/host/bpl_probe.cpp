// An empty loadable object; only its file name matters.
int TamsoraBplProbe() { return 0; }
