//# allFunctionsCalledOnLoad
// The comment above asks the browser to compile every function of the
// program's script as it loads, away from the page's thread where it can; left
// to compile at first call, the glue's functions cost the demo's first pass
// about half a millisecond.
