// Placeholder: the launcher's pieces come here.
